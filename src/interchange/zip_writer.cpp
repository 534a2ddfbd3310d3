/*
 * Collects the archive's members in memory and writes them all to a file in one call to write.
 */
#include "src/interchange/zip_writer.hpp"

#include <zip.h>

namespace plenko::interchange {

// Members are written in the order added; the data is kept here until write reads it.
void ZipWriter::add(std::string name, std::string data, bool deflate) {
    members_.push_back({std::move(name), std::move(data), deflate});
}

std::expected<void, std::string> ZipWriter::write(const std::filesystem::path &path) const {
    int code = 0;
    // ZIP_TRUNCATE makes an existing file be replaced rather than extended.
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        return std::unexpected(text);
    }
    auto fail = [&] {
        std::string text = zip_strerror(z);
        zip_discard(z);
        return std::unexpected(text);
    };
    // Every member gets the same fixed timestamp, so the bytes written do not depend on when the
    // export ran.
    for (const auto &m : members_) {
        // The buffer is not copied or freed, so members_ must stay unchanged until zip_close has
        // read it.
        zip_source_t *src = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
        if (!src) return fail();
        zip_int64_t idx = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // A source the archive did not take still belongs here and must be freed; once added,
            // the archive owns it.
            zip_source_free(src);
            return fail();
        }
        auto i = static_cast<zip_uint64_t>(idx);
        if (zip_set_file_compression(z, i, m.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0) return fail();
        // DOS date 0x0021 is 1980-01-01, time 0 is midnight.
        if (zip_file_set_dostime(z, i, 0, 0x0021, 0) != 0) return fail();
    }
    // Compression and writing happen here, so file errors surface at this point.
    if (zip_close(z) != 0) return fail();
    return {};
}

} // namespace plenko::interchange
