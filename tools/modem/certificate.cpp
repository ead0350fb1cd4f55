/*
 * Reads X.509 certificates from DER or PEM bytes as far as their validity times. read_certificates
 * tries the whole input as one DER certificate, then as a run of PEM blocks, each decoded from
 * base64 and given to the same DER reader. That reader walks the structure element by element:
 * contents leads one level down, rest leads to the next sibling. One bad PEM block empties the
 * whole list.
 */
#include "tools/modem/certificate.h"

#include "tools/modem/rtc.h"

namespace talvero::sim {
namespace {

// One DER element: its tag, and where its contents lie in the text read.
struct Element {
    unsigned char tag = 0;
    std::string_view contents;
    std::string_view rest;  // what follows the element
};

// The views point into s, so its bytes must outlive the element. The bytes 30 03 02 01 05 give tag
// 0x30, contents 02 01 05 and an empty rest.
std::optional<Element> read_element(std::string_view s)
{
    if (s.size() < 2) return std::nullopt;
    Element e;
    e.tag = static_cast<unsigned char>(s[0]);
    std::size_t length = static_cast<unsigned char>(s[1]);
    std::size_t at = 2;
    // With the high bit set, the low seven bits count the length bytes that follow, high byte
    // first: 82 01 2C means 300 bytes of contents, starting at offset 4.
    if (length & 0x80) {
        const std::size_t bytes = length & 0x7F;
        // Definite lengths only, in the fewest bytes (DER), at most four.
        if (bytes == 0 || bytes > 4 || s.size() < 2 + bytes || s[2] == '\0') return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | static_cast<unsigned char>(s[2 + i]);
        // A length below 128 fits in the single byte, so the longer form is not the shortest one.
        if (length < 0x80) return std::nullopt;
        at += bytes;
    }
    // at is never beyond s.size() here, so the subtraction cannot wrap, as at + length might.
    if (s.size() - at < length) return std::nullopt;
    e.contents = s.substr(at, length);
    e.rest = s.substr(at + length);
    return e;
}

// UTCTime "YYMMDDHHMMSSZ" (years 1950-2049) or GeneralizedTime "YYYYMMDDHHMMSSZ".
std::optional<std::int64_t> read_time(const Element& e)
{
    const std::string_view t = e.contents;
    const bool utc = e.tag == 0x17;
    // The sizes count the final Z, so a time without seconds or with a zone offset is refused.
    if ((e.tag != 0x17 && e.tag != 0x18) || t.size() != (utc ? 13u : 15u) || t.back() != 'Z')
        return std::nullopt;
    for (char c : t.substr(0, t.size() - 1))
        if (c < '0' || c > '9') return std::nullopt;
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v * 10 + (t[at + i] - '0');
        return v;
    };
    std::size_t at = 0;
    int year = 0;
    if (utc) {
        year = num(0, 2);
        // 49 is read as 2049, 50 as 1950.
        year += year < 50 ? 2000 : 1900;
        at = 2;
    } else {
        year = num(0, 4);
        at = 4;
    }
    const int mo = num(at, 2), d = num(at + 2, 2), h = num(at + 4, 2), mi = num(at + 6, 2),
              s = num(at + 8, 2);
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return detail::civil_seconds(year, static_cast<unsigned>(mo), static_cast<unsigned>(d),
                                 static_cast<unsigned>(h), static_cast<unsigned>(mi),
                                 static_cast<unsigned>(s));
}

int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Also the answer for '=', so padding before the end makes the decoding fail.
    return -1;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strict base64: white space between the characters, '=' padding only at the end, the
// length a whole number of quads, no bits left over.
std::optional<std::string> decode_base64(std::string_view text)
{
    std::string chars;
    for (char c : text)
        if (!is_space(c)) chars += c;
    if (chars.empty() || chars.size() % 4 != 0) return std::nullopt;
    // Counts two at most; a third '=' stays among the characters to decode and is refused there.
    std::size_t pad = 0;
    while (pad < 2 && chars[chars.size() - 1 - pad] == '=') ++pad;
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < chars.size() - pad; ++i) {
        const int v = base64_value(chars[i]);
        if (v < 0) return std::nullopt;
        // Only the low count bits are still to be written; older ones shift out at the top, which
        // is well defined for unsigned.
        bits = bits << 6 | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    // At this point count is 0, 2 or 4, and those bits must be zero: "TQ==" decodes to "M" with
    // four zero bits over, while "TR==" leaves 0001 and is refused.
    if ((bits & ((1u << count) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

std::optional<Certificate> read_der_certificate(std::string_view der)
{
    // Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signatureValue }
    auto cert = read_element(der);
    // An empty rest means that no bytes may follow the certificate.
    if (!cert || cert->tag != 0x30 || !cert->rest.empty()) return std::nullopt;
    auto tbs = read_element(cert->contents);
    if (!tbs || tbs->tag != 0x30) return std::nullopt;
    auto alg = read_element(tbs->rest);
    if (!alg || alg->tag != 0x30) return std::nullopt;
    auto signature = read_element(alg->rest);
    if (!signature || signature->tag != 0x03 || !signature->rest.empty()) return std::nullopt;
    // TBSCertificate ::= SEQUENCE { [0] version OPTIONAL, serialNumber, signature, issuer,
    // validity, ... }
    auto field = read_element(tbs->contents);
    // The version is left out when it has its default, so the serial number may come first.
    if (field && field->tag == 0xA0) field = read_element(field->rest);
    if (!field || field->tag != 0x02) return std::nullopt;
    for (int i = 0; i < 2; ++i) {  // signature algorithm, issuer
        field = read_element(field->rest);
        if (!field || field->tag != 0x30) return std::nullopt;
    }
    auto validity = read_element(field->rest);
    if (!validity || validity->tag != 0x30) return std::nullopt;
    auto from = read_element(validity->contents);
    if (!from) return std::nullopt;
    auto until = read_element(from->rest);
    // Exactly two times: anything after the second is refused.
    if (!until || !until->rest.empty()) return std::nullopt;
    auto not_before = read_time(*from);
    auto not_after = read_time(*until);
    if (!not_before || !not_after) return std::nullopt;
    // The bytes are copied, so the result does not depend on the caller's buffer, which is a
    // loop's local string for PEM.
    return Certificate{std::string(der), *not_before, *not_after};
}

std::vector<Certificate> read_certificates(std::string_view file)
{
    static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    std::vector<Certificate> out;
    // PEM text begins with '-', not with the SEQUENCE tag 0x30, so it fails here at once and goes
    // on to the loop.
    if (auto der = read_der_certificate(file)) {
        out.push_back(std::move(*der));
        return out;
    }
    std::string_view rest = file;
    for (;;) {
        while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) break;
        // Text before, between or after the blocks refuses the whole file, including the blocks
        // already read.
        if (!rest.starts_with(kBegin)) return {};
        rest.remove_prefix(kBegin.size());
        const std::size_t end = rest.find(kEnd);
        if (end == std::string_view::npos) return {};
        const auto der = decode_base64(rest.substr(0, end));
        if (!der) return {};
        auto cert = read_der_certificate(*der);
        if (!cert) return {};
        out.push_back(std::move(*cert));
        rest.remove_prefix(end + kEnd.size());
    }
    return out;
}

}  // namespace talvero::sim
