#include "src/persist/file_watch.hpp"

#include <memory>
#include <optional>

#include "src/persist/file_stamp.hpp"

namespace plenko::persist {

void watch_workbook_file(Persistence &p, crdt::Document &live, bool shot_mode, bool workbook_open,
                         std::string &status, Instant now) {
    if (shot_mode || !workbook_open) return;
    if (p.look_reply) {
        auto looked = p.look_reply->try_recv();
        if (looked.is_empty()) return;
        p.look_reply.reset();
        // Unchanged, or the look could not report: the next look comes after the interval.
        if (!looked.value || !*looked.value) return;
        // The path that stopped saves changed: a failed save is retried at once.
        if (p.stuck_at) {
            p.stuck_at.reset();
            p.retry_delay = kRetryDelay;
        }
        // A save that started meanwhile compares the file itself.
        if (job_in_flight(p)) return;
        // Changes wait for a save: it goes now, a second after its last failure.
        if (live.heads() != p.saved_heads)
            start_save(p, live, shot_mode, workbook_open, status, now);
        else
            start_file_check(p, live, shot_mode, workbook_open, status, now);
        return;
    }
    // Nothing known of the file: saves write it unasked, and only a path they could not get past is
    // watched.
    if (job_in_flight(p) || (!p.on_disk && !p.stuck_at)) return;
    if (p.last_look && now - *p.last_look < kWatchInterval) return;
    if (p.retry_at && now - *p.retry_at < kRetryDelay) return;
    // Changes to save: the save compares the file itself, unless it waits on a path it could not
    // get past, whose change the look tells.
    if (!p.stuck_at && live.heads() != p.saved_heads) return;
    const std::optional<std::filesystem::path> path = p.workbook_path();
    if (!path || (p.save_blocked && *p.save_blocked == *path)) return;
    // Counted as a look even when it does not start, so that a failure is not retried every update.
    p.last_look = now;
    auto [sender, receiver] = orvu_ui::channel::bounded<bool>();
    auto reply = std::make_shared<orvu_ui::channel::Sender<bool>>(std::move(sender));
    if (p.spawn(kLookThreadName,
                [reply, file = *path, left = p.on_disk.value_or(OnDisk{}), stuck = p.stuck_at] {
                    reply->try_send(stuck ? see_path(file) != *stuck : !holds_what_was_left(file, left));
                }))
        p.look_reply = std::move(receiver);
}

} // namespace plenko::persist
