#pragma once
// Certificates as the module's TLS stack takes them from its files: PEM ("BEGIN CERTIFICATE"
// blocks of base64) or DER. Read far enough to know that each is an X.509 certificate and
// when it is valid; nothing is verified cryptographically. Certificates are compared by
// their DER bytes, so that one certificate matches itself in either form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvero::sim {

struct Certificate {
    std::string der;
    std::int64_t not_before = 0;  // seconds from 1970-01-01 UTC
    std::int64_t not_after = 0;
};

// The certificate in DER bytes: a SEQUENCE that holds exactly the bytes, with a
// TBSCertificate whose validity reads as two times. nullopt for anything else.
std::optional<Certificate> read_der_certificate(std::string_view der);

// The certificates of a file: one DER certificate, or one or more PEM certificate blocks with
// nothing but white space around them (a CA list). Empty when the file is neither.
std::vector<Certificate> read_certificates(std::string_view file);

// The module's own test CA (tools/modem/data/test-ca.pem, built into the program) as PEM.
std::string_view test_ca_pem();

}  // namespace talvero::sim
