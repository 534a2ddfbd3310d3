/*
 * Streams one XML part, either an archive member or bytes in memory, through Expat into an
 * XmlHandler. A Session owns the parser and a Context that every callback receives. Each callback
 * checks the stop conditions before and after calling the handler, and stops the parser once the
 * handler fails or finishes, or once the part is refused. feed reports whether to go on, and
 * outcome turns the final state into a result.
 */
#include "src/interchange/xml_stream.hpp"

#include <cstring>
#include <expat.h>
#include <memory>

#include "src/interchange/zip_reader.hpp"

namespace plenko::interchange {

namespace {

constexpr char NS_SEP = '\x01';

// Expat joins URI and local name with NS_SEP, so "uri\x01row" gives {"uri", "row"} and "row" gives
// an empty ns; both views point into Expat's buffer and live only during the callback.
XmlName split_name(const char *name) {
    std::string_view s(name);
    auto sep = s.find(NS_SEP);
    if (sep == std::string_view::npos) return {{}, s};
    return {s.substr(0, sep), s.substr(sep + 1)};
}

struct ParserDeleter {
    void operator()(XML_ParserStruct *p) const { XML_ParserFree(p); }
};

// Package parts never declare a document type; entities are refused rather than expanded, and
// nesting is capped, so a small member cannot cost much time or memory.
constexpr int MAX_DEPTH = 512;

struct Context {
    XmlHandler &handler;
    XML_Parser parser = nullptr;
    int depth = 0;
    std::string refused; // why the part itself is refused

    // Checked on entry so that any callback Expat still delivers after a stop never reaches the
    // handler; checked again after each handler call so that a fail or finish inside it stops the
    // parser at once.
    bool skip() {
        if (refused.empty() && !handler.failed() && !handler.done()) return false;
        XML_StopParser(parser, XML_FALSE);
        return true;
    }
    // The first reason is kept; the stop is not resumable.
    void refuse(std::string message) {
        if (refused.empty()) refused = std::move(message);
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL on_start(void *data, const XML_Char *name, const XML_Char **attrs) {
    auto *c = static_cast<Context *>(data);
    if (c->skip()) return;
    // Depth counts before the handler sees the element, so the 513th nested start tag is refused
    // and never delivered.
    if (++c->depth > MAX_DEPTH) return c->refuse("elements are nested too deeply");
    c->handler.start(split_name(name), XmlAttrs(attrs));
    c->skip();
}

void XMLCALL on_end(void *data, const XML_Char *name) {
    auto *c = static_cast<Context *>(data);
    if (c->skip()) return;
    --c->depth;
    c->handler.end(split_name(name));
    c->skip();
}

void XMLCALL on_text(void *data, const XML_Char *s, int len) {
    auto *c = static_cast<Context *>(data);
    if (c->skip()) return;
    c->handler.text(std::string_view(s, static_cast<std::size_t>(len)));
    c->skip();
}

void XMLCALL on_entity_decl(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *,
                            const XML_Char *, const XML_Char *, const XML_Char *) {
    // Any entity declaration refuses the whole part, whether or not the entity is ever used.
    static_cast<Context *>(data)->refuse("it declares entities");
}

class Session {
  public:
    explicit Session(XmlHandler &handler)
        : context_{handler, nullptr, 0, {}}, parser_(XML_ParserCreateNS("UTF-8", NS_SEP)) {
        // Without a parser no handlers are set, and feed reports the failure.
        if (!parser_) return;
        context_.parser = parser_.get();
        XML_SetUserData(parser_.get(), &context_);
        XML_SetElementHandler(parser_.get(), on_start, on_end);
        XML_SetCharacterDataHandler(parser_.get(), on_text);
        XML_SetEntityDeclHandler(parser_.get(), on_entity_decl);
    }

    // False when reading should stop (an error, or the handler is done).
    bool feed(std::string_view piece, bool last) {
        if (!parser_) {
            error_ = "out of memory";
            return false;
        }
        // A stop from a callback also makes XML_Parse return an error. The handler state and the
        // refusal are therefore checked before the status, so their texts win over Expat's generic
        // one.
        auto status = XML_Parse(parser_.get(), piece.data(), static_cast<int>(piece.size()), last);
        if (context_.handler.failed() || context_.handler.done()) return false;
        if (!context_.refused.empty()) {
            error_ = context_.refused;
            return false;
        }
        if (status == XML_STATUS_ERROR) {
            error_ = XML_ErrorString(XML_GetErrorCode(parser_.get()));
            error_ += " at line " + std::to_string(XML_GetCurrentLineNumber(parser_.get()));
            return false;
        }
        return true;
    }

    const std::string &xml_error() const { return error_; }

  private:
    Context context_;
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
    std::string error_;
};

std::expected<void, std::string> outcome(const Session &s, const XmlHandler &h, std::string_view what,
                                         std::string_view kind) {
    // A handler's failure wins, and a handler that finished is a success even though the rest of
    // the part was never parsed.
    if (h.failed()) return std::unexpected(h.error());
    if (h.done()) return {};
    if (!s.xml_error().empty())
        return std::unexpected("the file is not a valid " + std::string(kind) +
                               " file: " + std::string(what) + ": " + s.xml_error());
    return {};
}

} // namespace

const char *XmlAttrs::get(std::string_view local) const {
    // Matches the first attribute by local name alone; a null array yields null.
    for (const char **a = raw_; a && *a; a += 2)
        if (split_name(a[0]).local == local) return a[1];
    return nullptr;
}

const char *XmlAttrs::get_ns(std::string_view ns_part, std::string_view local) const {
    for (const char **a = raw_; a && *a; a += 2) {
        auto n = split_name(a[0]);
        // The namespace is matched by substring of its URI, not by equality.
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
    // A stream error comes first; the stream goes on inflating past an early stop, so damage in
    // the member still fails the read.
    if (!r) return std::unexpected(r.error());
    // The closing call lets Expat report an unclosed element or an empty part; once parsing has
    // stopped, no more input is given.
    if (go_on) s.feed({}, true);
    return outcome(s, handler, member, zip.kind());
}

std::expected<void, std::string> parse_xml_text(std::string_view xml, XmlHandler &handler,
                                                std::string_view what) {
    Session s(handler);
    // Pieces of 64 KiB keep each length within Expat's int.
    constexpr std::size_t CHUNK = 1 << 16;
    bool go_on = true;
    for (std::size_t i = 0; go_on && i < xml.size(); i += CHUNK)
        go_on = s.feed(xml.substr(i, CHUNK), false);
    if (go_on) s.feed({}, true);
    return outcome(s, handler, what, "XML");
}

} // namespace plenko::interchange
