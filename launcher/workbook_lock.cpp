#include "launcher/workbook_lock.hpp"

#include <unistd.h>

#include <vector>

#include "platform/settings_store/user_dirs.hpp"
#include "src/persist/workbook_path.hpp"

namespace plenko::launcher {

namespace {

using orvu_ui::instance_lock::LockFailure;
using orvu_ui::launch::ClaimRefusal;
using orvu_ui::raise_request::Answer;

std::filesystem::path beside(const std::filesystem::path &workbook, const char *suffix) {
    return workbook.parent_path() / ("." + workbook.filename().string() + suffix);
}

std::filesystem::path in_runtime(const std::filesystem::path &runtime_dir,
                                 const std::filesystem::path &workbook, const char *suffix) {
    return runtime_dir / ("plenko-" + orvu_ui::instance_lock::path_key(workbook) + suffix);
}

ClaimRefusal cannot_lock(const std::filesystem::path &workbook, const std::string &reason) {
    return {"Plenko cannot lock its workbook (" + workbook.string() + "): " + reason, true};
}

// Another Plenko holds the workbook: it is asked to come to the front where it listens. It may
// still be starting (it locks before it listens), so nobody listening is asked again until the
// wait is over before it counts as not answering.
ClaimRefusal already_running(const std::filesystem::path &workbook,
                             const std::vector<std::filesystem::path> &raise_paths,
                             const orvu_ui::raise_request::StopRequested &stop) {
    const std::string running = "Plenko is already running with this workbook (" + workbook.string() + ")";
    switch (orvu_ui::raise_request::ask_lock_holder_to_raise(raise_paths, stop)) {
    case Answer::Raised:
    case Answer::Stopped:
        return {running, false};
    case Answer::NobodyListens:
    case Answer::NoAnswer:
    case Answer::Stranger:
    case Answer::Unknown:
        break;
    }
    return {running + " but does not answer", true};
}

// The name is this user's lock on the workbook: a listener when it is held here, nothing when it
// cannot serve (no abstract sockets, a process of another user sits on it, or one nobody can name
// keeps its queue full: the file locks then keep a second start away alone), or the refusal when
// a Plenko of this user holds it.
std::expected<std::optional<orvu_ui::raise_request::Listener>, ClaimRefusal>
claim_name(const std::filesystem::path &workbook, const orvu_ui::raise_request::StopRequested &stop,
           const orvu_ui::socket_owner::Lookup &owner_of) {
    const std::string name = workbook_lock_name(workbook, ::geteuid());
    const std::string running = "Plenko is already running with this workbook (" + workbook.string() + ")";
    // Twice: a holder that ended between the bind and the question leaves the name free again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto listener = orvu_ui::raise_request::Listener::listen_abstract(name);
        if (listener) return std::move(*listener);
        if (!listener.error().in_use) return std::nullopt;
        switch (orvu_ui::raise_request::ask_name_to_raise(name, stop, orvu_ui::raise_request::kAnswerWait,
                                                          owner_of)) {
        case Answer::Raised:
        case Answer::Stopped:
            return std::unexpected(ClaimRefusal{running, false});
        case Answer::NoAnswer:
            return std::unexpected(ClaimRefusal{running + " but does not answer", true});
        case Answer::Stranger:
        case Answer::Unknown:
            return std::nullopt;
        case Answer::NobodyListens:
            break;
        }
    }
    // Held and never listened on: not a Plenko's.
    return std::nullopt;
}

} // namespace

std::string workbook_lock_name(const std::filesystem::path &workbook, unsigned uid) {
    return "plenko/" + std::to_string(uid) + "/" + orvu_ui::instance_lock::path_key(workbook);
}

std::filesystem::path workbook_lock_path(const std::filesystem::path &workbook) {
    return beside(workbook, ".lock");
}

std::filesystem::path workbook_raise_path(const std::filesystem::path &workbook) {
    return beside(workbook, ".raise");
}

std::filesystem::path runtime_lock_path(const std::filesystem::path &runtime_dir,
                                        const std::filesystem::path &workbook) {
    return in_runtime(runtime_dir, workbook, ".lock");
}

std::filesystem::path runtime_raise_path(const std::filesystem::path &runtime_dir,
                                         const std::filesystem::path &workbook) {
    return in_runtime(runtime_dir, workbook, ".raise");
}

std::expected<orvu_ui::launch::ClaimedInstance, ClaimRefusal>
claim_workbook_at(const std::optional<std::filesystem::path> &workbook,
                  const std::optional<std::filesystem::path> &runtime_dir,
                  const orvu_ui::raise_request::StopRequested &stop,
                  const orvu_ui::socket_owner::Lookup &owner_of) {
    using Kind = LockFailure::Kind;
    orvu_ui::launch::ClaimedInstance claimed;
    if (!workbook) return claimed;
    auto named = claim_name(*workbook, stop, owner_of);
    if (!named) return std::unexpected(named.error());
    // The file locks still keep apart starts that cannot see each other's name (another network
    // namespace on one file system, another machine sharing the folder) and hold where the name
    // cannot. Where a second start looks for the running Plenko: beside the workbook first.
    std::vector<std::filesystem::path> raise_paths{workbook_raise_path(*workbook)};
    if (runtime_dir) raise_paths.push_back(runtime_raise_path(*runtime_dir, *workbook));

    std::string unwritable;
    auto here = orvu_ui::instance_lock::acquire(workbook_lock_path(*workbook));
    if (here) {
        claimed.locks.push_back(std::move(*here));
    } else if (here.error().kind == Kind::HeldElsewhere) {
        return std::unexpected(already_running(*workbook, raise_paths, stop));
    } else if (here.error().kind == Kind::Refused) {
        return std::unexpected(cannot_lock(*workbook, here.error().text));
    } else {
        unwritable = here.error().text;
    }

    if (runtime_dir) {
        auto away = orvu_ui::instance_lock::acquire(runtime_lock_path(*runtime_dir, *workbook));
        if (away) {
            claimed.locks.push_back(std::move(*away));
        } else if (away.error().kind == Kind::HeldElsewhere) {
            return std::unexpected(already_running(*workbook, raise_paths, stop));
        } else if (away.error().kind == Kind::Refused || (claimed.locks.empty() && !*named)) {
            return std::unexpected(cannot_lock(*workbook, away.error().text));
        }
    }
    if (claimed.locks.empty() && !*named)
        return std::unexpected(cannot_lock(*workbook, "its folder cannot be written (" + unwritable +
                                                          ") and there is no runtime folder"));

    // Without a listener a second start is still refused; it only cannot raise this window. A
    // socket file serves the starts that cannot reach the name.
    if (*named) claimed.raise = std::move(**named);
    for (const auto &path : raise_paths) {
        if (auto listener = orvu_ui::raise_request::Listener::listen(path)) {
            claimed.raise.add(std::move(*listener));
            break;
        }
    }
    return claimed;
}

std::expected<orvu_ui::launch::ClaimedInstance, ClaimRefusal>
claim_workbook(const orvu_ui::raise_request::StopRequested &stop) {
    return claim_workbook_at(persist::default_workbook_path(), settings_store::user_runtime_dir(), stop);
}

} // namespace plenko::launcher
