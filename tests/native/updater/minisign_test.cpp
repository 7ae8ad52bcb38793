/*
 * Tests package signature checking with minisign-style keys and signatures. A parameterised suite
 * starts each case from a freshly generated key that correctly signs a fixed package. Each case
 * then changes the key setting, the signature or the package, and expects either success or a
 * refusal whose message contains a given phrase. Other tests check how key ids are printed and
 * that the built-in default key setting parses. A final test checks signatures made by the
 * installed minisign tool, in both of its forms, and is skipped when the tool is missing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "updater/minisign.hpp"
#include "updater/updater.hpp"
#include "test_signer.hpp"

namespace {

using namespace orv::platform;
using orv::Status;
using orv::test::base64;
using orv::test::TestKey;
namespace fs = std::filesystem;

// Contains non-printing bytes, so the checks cover binary content as well as text.
const std::string kPackage = "release archive bytes \x01\x02\x03 and more bytes";

// Replaces the zero-based line index, for example "a\nb\nc" with index 1 and "x" gives
// "a\nx\nc\n". Every output line ends in a newline even if the input's last line did not, and an
// index past the end leaves the lines unchanged.
std::string replace_line(const std::string& text, size_t index, const std::string& line) {
  std::istringstream in(text);
  std::string out, current;
  for (size_t i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
  return out;
}

// Keeps at most count lines, each ending in a newline, and fewer if the text is shorter.
std::string first_lines(const std::string& text, size_t count) {
  std::istringstream in(text);
  std::string out, current;
  for (size_t i = 0; i < count && std::getline(in, current); ++i) out += current + "\n";
  return out;
}

struct SignatureCase {
  const char* name;
  // Builds the (key setting, signature text, package bytes) to check.
  std::function<void(const TestKey& key, std::string& key_setting, std::string& signature, std::string& package)> make;
  // When set, the refusal message must contain this text as a substring, not match it exactly.
  const char* error;  // nullptr: verifies
};

class SignatureCases : public ::testing::TestWithParam<SignatureCase> {};

// Before make runs, the key setting, signature and package all agree and would verify. Each case
// changes only what it tests.
TEST_P(SignatureCases, VerifyOrRefuseWithItsOwnMessage) {
  const TestKey key = TestKey::generate();
  std::string key_setting = key.public_key_setting();
  std::string package = kPackage;
  std::string signature = base64(key.signature_file(kPackage));
  GetParam().make(key, key_setting, signature, package);

  // The process id and case name keep parallel runs and different cases from writing the same
  // file.
  const fs::path file = fs::path(testing::TempDir()) / ("sig-" + std::to_string(::getpid()) + "-" + GetParam().name);
  // The temporary stream is closed, and so flushed, at the end of this statement, before
  // verify_package reads the file.
  std::ofstream(file, std::ios::binary) << package;
  // This removes the file before any assertion, so a failed ASSERT does not leave it behind.
  Status file_result = verify_package(file, key_setting, signature);
  fs::remove(file);

  if (!GetParam().error) {
    EXPECT_TRUE(file_result) << file_result.error();
  } else {
    ASSERT_FALSE(file_result) << "accepted";
    EXPECT_NE(file_result.error().find(GetParam().error), std::string::npos) << file_result.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Minisign, SignatureCases,
    ::testing::Values(
        SignatureCase{"prehashed", [](auto&, auto&, auto&, auto&) {}, nullptr},
        SignatureCase{"legacy",
                      [](const TestKey& key, auto&, std::string& sig, auto&) {
                        // Legacy form: the signature covers the package bytes directly rather than
                        // a hash of them.
                        sig = base64(key.signature_file(kPackage, /*prehashed=*/false));
                      },
                      nullptr},
        SignatureCase{"signature file text rather than base64",
                      [](const TestKey& key, auto&, std::string& sig, auto&) { sig = key.signature_file(kPackage); },
                      nullptr},
        SignatureCase{"key file text rather than base64",
                      [](const TestKey& key, std::string& setting, auto&, auto&) { setting = key.public_key_file(); },
                      nullptr},
        SignatureCase{"empty package signed",
                      [](const TestKey& key, auto&, std::string& sig, std::string& package) {
                        package.clear();
                        // An empty package with a matching signature must still verify.
                        sig = base64(key.signature_file(""));
                      },
                      nullptr},
        SignatureCase{"tampered package",
                      [](auto&, auto&, auto&, std::string& package) { package[3] ^= 0x20; },
                      "does not match its signature"},
        SignatureCase{"tampered package, legacy form",
                      [](const TestKey& key, auto&, std::string& sig, std::string& package) {
                        // The legacy signature is correct, but one extra byte makes the package
                        // differ from what was signed.
                        sig = base64(key.signature_file(kPackage, false));
                        package += "x";
                      },
                      "does not match its signature"},
        SignatureCase{"truncated package",
                      [](auto&, auto&, auto&, std::string& package) { package.resize(package.size() / 2); },
                      "does not match its signature"},
        SignatureCase{"signed by another key",
                      [](auto&, auto&, std::string& sig, auto&) {
                        // This key has its own id, so the mismatch should be caught by the id
                        // check.
                        sig = base64(TestKey::generate().signature_file(kPackage));
                      },
                      "signed with another key"},
        SignatureCase{"another key claiming the built-in key's id",
                      [](const TestKey& key, auto&, std::string& sig, auto&) {
                        // Copying the id gets past the id check, so the refusal must come from the
                        // signature check itself.
                        TestKey other = TestKey::generate();
                        other.id = key.id;
                        sig = base64(other.signature_file(kPackage));
                      },
                      "does not verify"},
        SignatureCase{"trusted comment changed",
                      [](const TestKey& key, auto&, std::string& sig, auto&) {
                        sig = base64(replace_line(key.signature_file(kPackage), 2, "trusted comment: file:other"));
                      },
                      "trusted comment does not verify"},
        SignatureCase{"unsigned", [](auto&, auto&, std::string& sig, auto&) { sig = ""; }, "has no signature"},
        SignatureCase{"signature cut after its first two lines",
                      [](const TestKey& key, auto&, std::string& sig, auto&) {
                        // Keeps only the untrusted comment and the signature line, dropping the
                        // trusted comment and the global signature.
                        sig = base64(first_lines(key.signature_file(kPackage), 2));
                      },
                      "signature is incomplete"},
        SignatureCase{"signature line cut short",
                      [](const TestKey& key, auto&, std::string& sig, auto&) {
                        const std::string file = key.signature_file(kPackage);
                        std::istringstream in(file);
                        std::string line;
                        // The second getline leaves the signature line (index 1) in line, which is
                        // then cut to its first 40 characters.
                        std::getline(in, line);
                        std::getline(in, line);
                        sig = base64(replace_line(file, 1, line.substr(0, 40)));
                      },
                      "signature is incomplete"},
        SignatureCase{"signature that is not minisign",
                      [](auto&, auto&, std::string& sig, auto&) { sig = base64("-----BEGIN PGP SIGNATURE-----\n"); },
                      "not a minisign signature"},
        SignatureCase{"signature of an unknown algorithm",
                      [](const TestKey& key, auto&, std::string& sig, auto&) {
                        std::string file = key.signature_file(kPackage);
                        std::istringstream in(file);
                        std::string line;
                        std::getline(in, line);
                        std::getline(in, line);
                        // The first base64 digit one up turns the algorithm "ED" into "ID".
                        sig = base64(replace_line(file, 1, "S" + line.substr(1)));
                      },
                      "unknown algorithm"},
        SignatureCase{"key setting that is not base64 of a key file",
                      [](auto&, std::string& setting, auto&, auto&) { setting = "not a key at all"; },
                      "not a minisign public key"},
        SignatureCase{"key line cut short",
                      [](const TestKey& key, std::string& setting, auto&, auto&) {
                        // A key line far too short to hold an algorithm, id and key.
                        setting = base64(replace_line(key.public_key_file(), 1, "RWQAAAAA"));
                      },
                      "not a minisign public key"},
        SignatureCase{"key file without its key line",
                      [](const TestKey& key, std::string& setting, auto&, auto&) {
                        // Leaves only the comment line, with no key line at all.
                        setting = base64(first_lines(key.public_key_file(), 1));
                      },
                      "not a minisign public key"}),
    [](const auto& param_info) {
      std::string name;
      // Test names may only contain letters, digits and underscores, so "tampered package, legacy
      // form" becomes "tampered_package__legacy_form". The cast keeps isalnum defined for negative
      // chars.
      for (const char* c = param_info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(MinisignKeyIds, ShownAsMinisignShowsThem) {
  // The key id is printed last byte first as uppercase hex, so 0x86 leads and 0x5F ends the text.
  minisign::KeyId id{0x5F, 0x3A, 0x9C, 0x1E, 0x7B, 0x2D, 0x40, 0x86};
  EXPECT_EQ(minisign::key_id_text(id), "86402D7B1E9C3A5F");
}

TEST(MinisignBuiltInKey, TheDefaultSettingParses) {
  // The configured default key is the shape the build setting must keep.
  const std::string setting =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODY0MDJEN0IxRTlDM0E1RgpSV1JmT3B3ZWV5MUFobzBmU3lxZWJEMVFlaHNz"
      "UFU1ZllIR0NrNlMxeHRmbytRRVNJelJGVm1kNAo=";
  // The setting is expected to parse, and its key id must print as the same text as in the key id
  // test above.
  auto key = minisign::parse_public_key(setting);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(minisign::key_id_text(key->key_id), "86402D7B1E9C3A5F");
}

// The files of the minisign tool itself, both of its signature forms.
TEST(MinisignTool, SignaturesOfTheToolVerify) {
  // Skips the test when the tool is not on the shell's PATH, rather than failing.
  if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
  const fs::path dir = fs::path(testing::TempDir()) / ("minisign-tool-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path package = dir / "package.tar.gz";
  std::ofstream(package, std::ios::binary) << kPackage;
  // Quoting keeps the directory path as one shell word.
  const std::string quoted = "'" + dir.string() + "'";
  // -G creates a key pair and -W leaves the secret key without a password, so nothing waits for
  // input.
  ASSERT_EQ(std::system(("cd " + quoted + " && minisign -G -W -p key.pub -s key.sec >/dev/null").c_str()), 0);
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string key_setting = base64(read(dir / "key.pub"));
  // The empty option signs with the tool's default prehashed form, and "-l" signs with its legacy
  // form.
  for (const char* legacy : {"", "-l"}) {
    SCOPED_TRACE(*legacy ? "legacy" : "prehashed");
    ASSERT_EQ(std::system(("cd " + quoted + " && minisign -S " + legacy +
                           " -s key.sec -m package.tar.gz -t 'file:package.tar.gz' >/dev/null")
                              .c_str()),
              0);
    const std::string signature = base64(read(dir / "package.tar.gz.minisig"));
    auto verified = verify_package(package, key_setting, signature);
    EXPECT_TRUE(verified) << verified.error();
    // Appending one byte must make the same signature fail.
    std::ofstream(package, std::ios::binary | std::ios::app) << "!";
    EXPECT_FALSE(verify_package(package, key_setting, signature));
    // Restores the original bytes so the next iteration signs and checks the unchanged package.
    std::ofstream(package, std::ios::binary | std::ios::trunc) << kPackage;
  }
  fs::remove_all(dir);
}

}  // namespace
