#include "src/interchange/zip_reader.hpp"

#include <algorithm>
#include <unordered_set>
#include <zip.h>

#include "src/model/text.hpp"

namespace plenko::interchange {

namespace {

// A member name as a message shows it: valid UTF-8, and not too long to read.
std::string shown_name(std::string_view name) {
    constexpr std::size_t MAX_SHOWN = 100;
    std::string shown = model::sanitize_utf8(name);
    if (model::scalar_count(shown) > MAX_SHOWN)
        shown = shown.substr(0, model::byte_offset_of_scalar(shown, MAX_SHOWN)) + "\u2026";
    return shown;
}

std::string inflate_cap_message(std::uint64_t cap) {
    return "the file unpacks to more than " + std::to_string(cap / (1024 * 1024)) +
           " MiB, above the import limit";
}

} // namespace

void ZipReader::Closer::operator()(zip *z) const {
    if (z) zip_discard(z);
}

std::string ZipReader::damaged(std::string_view detail) const {
    return "the file is not a valid " + kind_ + " file: " + std::string(detail);
}

std::expected<ZipReader, std::string> ZipReader::open(std::string bytes, std::string kind,
                                                      std::uint64_t max_inflated) {
    ZipReader r;
    r.kind_ = std::move(kind);
    r.max_inflated_ = max_inflated;
    r.bytes_ = std::make_unique<std::string>(std::move(bytes));
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *src = zip_source_buffer_create(r.bytes_->data(), r.bytes_->size(), 0, &err);
    if (!src) {
        std::string text = zip_error_strerror(&err);
        zip_error_fini(&err);
        return std::unexpected(r.damaged(text));
    }
    // No ZIP_CHECKCONS: it refuses the output of common streaming writers (a data descriptor
    // after the member while the local header still holds sizes). What it would catch is caught
    // anyway: every member's CRC when it is read, the inflation cap over the whole archive
    // (overlapping members included), and two members of one name below.
    zip_t *z = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!z) {
        zip_source_free(src);
        std::string text = zip_error_strerror(&err);
        zip_error_fini(&err);
        return std::unexpected(r.damaged(text));
    }
    zip_error_fini(&err);
    r.zip_.reset(z);
    if (auto twice = r.name_held_twice())
        return std::unexpected(r.damaged("it holds two parts named " + *twice));
    return r;
}

// Part names are compared without regard to letter case, so two names that differ only in case
// name one part twice as well. The lookup would pick one of them silently.
std::optional<std::string> ZipReader::name_held_twice() const {
    zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
    std::unordered_set<std::string> seen;
    seen.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(i), 0);
        if (!name) continue;
        std::string key(name);
        for (char &c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (!seen.insert(std::move(key)).second) return shown_name(name);
    }
    return std::nullopt;
}

bool ZipReader::has(std::string_view name) const {
    return zip_name_locate(zip_.get(), std::string(name).c_str(), ZIP_FL_NOCASE) >= 0;
}

std::expected<void, std::string> ZipReader::stream(std::string_view name,
                                                   const std::function<bool(std::string_view)> &sink) {
    std::string key(name);
    zip_int64_t index = zip_name_locate(zip_.get(), key.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::unexpected(damaged(key + " is missing"));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0)
        return std::unexpected(damaged(zip_strerror(zip_.get())));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return std::unexpected(std::string("the workbook is password protected"));
    // A declared size past the cap is refused before anything is inflated.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > max_inflated_ - inflated_)
        return std::unexpected(inflate_cap_message(max_inflated_));
    zip_file_t *f = zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(index), 0);
    if (!f) {
        int code = zip_error_code_zip(zip_get_error(zip_.get()));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
            return std::unexpected(std::string("the workbook is password protected"));
        return std::unexpected(damaged(zip_strerror(zip_.get())));
    }
    struct FileCloser {
        zip_file_t *f;
        ~FileCloser() { zip_fclose(f); }
    } closer{f};
    char buf[1 << 16];
    bool wanted = true;
    for (;;) {
        zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) return std::unexpected(damaged(key + ": " + zip_error_strerror(zip_file_get_error(f))));
        if (n == 0) return {};
        inflated_ += static_cast<std::uint64_t>(n);
        if (inflated_ > max_inflated_) return std::unexpected(inflate_cap_message(max_inflated_));
        // Read on to the end after the sink has all it wants: the CRC is checked only there, and
        // damaged data must not pass for good because it came after what was needed.
        if (wanted && !sink(std::string_view(buf, static_cast<std::size_t>(n)))) wanted = false;
    }
}

std::expected<std::string, std::string> ZipReader::read(std::string_view name, std::uint64_t max_bytes) {
    std::string out;
    bool too_big = false;
    auto r = stream(name, [&](std::string_view piece) {
        if (out.size() + piece.size() > max_bytes) {
            too_big = true;
            return false;
        }
        out.append(piece);
        return true;
    });
    if (!r) return std::unexpected(r.error());
    if (too_big) return std::unexpected(damaged(std::string(name) + " is too large"));
    return out;
}

} // namespace plenko::interchange
