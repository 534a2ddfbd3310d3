#include "src/interchange/xml_stream.hpp"

#include <cstring>
#include <expat.h>
#include <memory>

#include "src/interchange/zip_reader.hpp"

namespace plenko::interchange {

namespace {

constexpr char NS_SEP = '\x01';

XmlName split_name(const char *name) {
    std::string_view s(name);
    auto sep = s.find(NS_SEP);
    if (sep == std::string_view::npos) return {{}, s};
    return {s.substr(0, sep), s.substr(sep + 1)};
}

struct ParserDeleter {
    void operator()(XML_ParserStruct *p) const { XML_ParserFree(p); }
};

void XMLCALL on_start(void *data, const XML_Char *name, const XML_Char **attrs) {
    auto *h = static_cast<XmlHandler *>(data);
    if (h->failed() || h->done()) return;
    h->start(split_name(name), XmlAttrs(attrs));
}

void XMLCALL on_end(void *data, const XML_Char *name) {
    auto *h = static_cast<XmlHandler *>(data);
    if (h->failed() || h->done()) return;
    h->end(split_name(name));
}

void XMLCALL on_text(void *data, const XML_Char *s, int len) {
    auto *h = static_cast<XmlHandler *>(data);
    if (h->failed() || h->done()) return;
    h->text(std::string_view(s, static_cast<std::size_t>(len)));
}

class Session {
  public:
    explicit Session(XmlHandler &handler) : handler_(handler), parser_(XML_ParserCreateNS("UTF-8", NS_SEP)) {
        XML_SetUserData(parser_.get(), &handler_);
        XML_SetElementHandler(parser_.get(), on_start, on_end);
        XML_SetCharacterDataHandler(parser_.get(), on_text);
    }

    // False when reading should stop (an error, or the handler is done).
    bool feed(std::string_view piece, bool last) {
        if (!parser_) {
            error_ = "out of memory";
            return false;
        }
        auto status = XML_Parse(parser_.get(), piece.data(), static_cast<int>(piece.size()), last);
        if (handler_.failed() || handler_.done()) return false;
        if (status == XML_STATUS_ERROR) {
            error_ = XML_ErrorString(XML_GetErrorCode(parser_.get()));
            error_ += " at line " + std::to_string(XML_GetCurrentLineNumber(parser_.get()));
            return false;
        }
        return true;
    }

    void stop() {
        if (parser_) XML_StopParser(parser_.get(), XML_FALSE);
    }

    const std::string &xml_error() const { return error_; }

  private:
    XmlHandler &handler_;
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
    std::string error_;
};

std::expected<void, std::string> outcome(const Session &s, const XmlHandler &h, std::string_view what,
                                         std::string_view kind) {
    if (h.failed()) return std::unexpected(h.error());
    if (h.done()) return {};
    if (!s.xml_error().empty())
        return std::unexpected("the file is not a valid " + std::string(kind) +
                               " file: " + std::string(what) + ": " + s.xml_error());
    return {};
}

} // namespace

const char *XmlAttrs::get(std::string_view local) const {
    for (const char **a = raw_; a && *a; a += 2)
        if (split_name(a[0]).local == local) return a[1];
    return nullptr;
}

const char *XmlAttrs::get_ns(std::string_view ns_part, std::string_view local) const {
    for (const char **a = raw_; a && *a; a += 2) {
        auto n = split_name(a[0]);
        if (n.local == local && n.ns.find(ns_part) != std::string_view::npos) return a[1];
    }
    return nullptr;
}

std::expected<void, std::string> parse_xml_member(ZipReader &zip, std::string_view member,
                                                  XmlHandler &handler) {
    Session s(handler);
    bool go_on = true;
    auto r = zip.stream(member, [&](std::string_view piece) {
        // Expat takes an int length; pieces from the archive are small.
        go_on = s.feed(piece, false);
        return go_on;
    });
    if (!r) return std::unexpected(r.error());
    if (go_on) s.feed({}, true);
    return outcome(s, handler, member, zip.kind());
}

std::expected<void, std::string> parse_xml_text(std::string_view xml, XmlHandler &handler,
                                                std::string_view what) {
    Session s(handler);
    constexpr std::size_t CHUNK = 1 << 16;
    bool go_on = true;
    for (std::size_t i = 0; go_on && i < xml.size(); i += CHUNK)
        go_on = s.feed(xml.substr(i, CHUNK), false);
    if (go_on) s.feed({}, true);
    return outcome(s, handler, what, "XML");
}

} // namespace plenko::interchange
