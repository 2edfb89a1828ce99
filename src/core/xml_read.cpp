/*
 * Turns XML text into a TinyXML document after a flat scan has bounded its nesting. The scan keeps
 * only a depth counter and a position, so its own stack use does not grow with the input.
 * ParseXmlText runs it first and calls the parser only when the depth is within the limit.
 */
#include "core/xml_read.h"

#include <cstring>

namespace {

// Index just past the first occurrence of token at or after from, or length when there is none.
std::size_t SkipPast(const char* text, std::size_t length, std::size_t from, const char* token) {
    const std::size_t n = std::strlen(token);
    // Testing i + n against length keeps memcmp inside the text.
    for (std::size_t i = from; i + n <= length; ++i)
        if (std::memcmp(text + i, token, n) == 0) return i + n;
    return length;
}

bool StartsWith(const char* text, std::size_t length, std::size_t at, const char* token) {
    const std::size_t n = std::strlen(token);
    return at + n <= length && std::memcmp(text + at, token, n) == 0;
}

}  // namespace

bool XmlDepthWithin(const char* text, std::size_t length, int maxDepth) {
    if (!text) return true;
    int depth = 0;
    std::size_t i = 0;
    while (i < length) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        // Comments and CDATA must be tested before the plain "<!" case, which would end them at
        // the first '>' inside their content.
        if (StartsWith(text, length, i, "<!--")) {
            i = SkipPast(text, length, i + 4, "-->");
        } else if (StartsWith(text, length, i, "<![CDATA[")) {
            i = SkipPast(text, length, i + 9, "]]>");
        } else if (StartsWith(text, length, i, "<?")) {
            i = SkipPast(text, length, i + 2, "?>");
        } else if (StartsWith(text, length, i, "<!")) {
            i = SkipPast(text, length, i + 2, ">");
        } else if (StartsWith(text, length, i, "</")) {
            // Stopping at 0 keeps stray closing tags from offsetting elements opened later.
            if (depth > 0) --depth;
            i = SkipPast(text, length, i + 2, ">");
        } else {
            // An opening tag: find its end outside quoted attribute values.
            std::size_t j = i + 1;
            char quote = 0;
            bool closed = false;
            for (; j < length; ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    closed = true;
                    break;
                }
            }
            if (!closed) return true;
            // With maxDepth 2, a third element opened inside two others makes depth 3 and is
            // refused. A self-closing tag adds nothing, as no closing tag will follow to take it
            // off again.
            if (text[j - 1] != '/' && ++depth > maxDepth) return false;
            i = j + 1;
        }
    }
    return true;
}

bool ParseXmlText(const std::string& text, TiXmlDocument& document, std::string& error, TiXmlEncoding encoding) {
    document.Clear();
    // Clear removes the nodes but not the error state, so both calls are needed before a document
    // is reused.
    document.ClearError();
    if (!XmlDepthWithin(text.data(), text.size())) {
        error = "nested deeper than " + std::to_string(MAX_XML_DEPTH) + " levels";
        return false;
    }
    document.Parse(text.c_str(), nullptr, encoding);
    if (document.Error()) {
        // The message is built first because ClearError below resets the description and row it
        // uses.
        error = std::string(document.ErrorDesc() ? document.ErrorDesc() : "parse error") + " at line " +
                std::to_string(document.ErrorRow());
        document.Clear();
        document.ClearError();
        return false;
    }
    return true;
}
