#pragma once
// Streaming XML reading of an archive member with Expat: the document is never held whole, so
// the readers' limits apply while it is read. Names arrive split into namespace URI and local
// name.

#include <expected>
#include <string>
#include <string_view>

namespace plenko::interchange {

class ZipReader;

struct XmlName {
    std::string_view ns; // empty for a name without a namespace
    std::string_view local;
};

// Attributes of a start tag, as Expat hands them: name, value, name, value, ..., null.
class XmlAttrs {
  public:
    explicit XmlAttrs(const char **raw) : raw_(raw) {}
    // The value of the attribute with this local name (in any namespace), or none.
    const char *get(std::string_view local) const;
    // The value of the attribute with this local name in a namespace whose URI contains `ns_part`.
    const char *get_ns(std::string_view ns_part, std::string_view local) const;

  private:
    const char **raw_;
};

class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void start(XmlName name, const XmlAttrs &attrs) = 0;
    virtual void end(XmlName name) = 0;
    virtual void text(std::string_view piece) = 0;

    // Set by a handler to stop reading; the parse then fails with this text.
    void fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
    }
    bool failed() const { return !error_.empty(); }
    const std::string &error() const { return error_; }
    // Set by a handler that has read all it needs; the parse then succeeds at once.
    void finish() { done_ = true; }
    bool done() const { return done_; }

  private:
    std::string error_;
    bool done_ = false;
};

// Reads one member of the archive through the handler.
std::expected<void, std::string> parse_xml_member(ZipReader &zip, std::string_view member,
                                                  XmlHandler &handler);

// The same over bytes in memory (tests, fuzzing).
std::expected<void, std::string> parse_xml_text(std::string_view xml, XmlHandler &handler,
                                                std::string_view what);

} // namespace plenko::interchange
