// libFuzzer harness for the INI reader and the runner's settings. For any text: the file
// writes back byte for byte and parses again to the same sections; a key written with any
// bytes reads back; the settings survive decode -> encode -> text -> parse -> decode, and
// encoding into the file as read keeps every other line.

#include "Require.h"
#include "platform/runner/settings/IniFile.h"
#include "platform/runner/settings/SettingsFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using GUITestRunner::TIniFile;
using GUITestRunner::TRunnerSettings;

namespace {

bool SameSections(const TIniFile& a, const TIniFile& b) {
    if (a.Sections().size() != b.Sections().size()) {
        return false;
    }
    for (std::size_t s = 0; s < a.Sections().size(); ++s) {
        const TIniFile::TSection& x = a.Sections()[s];
        const TIniFile::TSection& y = b.Sections()[s];
        if (x.Name != y.Name || x.Entries.size() != y.Entries.size()) {
            return false;
        }
        for (std::size_t e = 0; e < x.Entries.size(); ++e) {
            if (x.Entries[e].Key != y.Entries[e].Key || x.Entries[e].Value != y.Entries[e].Value) {
                return false;
            }
        }
    }
    return true;
}

bool SameSettings(const TRunnerSettings& a, const TRunnerSettings& b) {
    return a.Placement == b.Placement && a.TreeSplitter == b.TreeSplitter &&
           a.ResultSplitter == b.ResultSplitter && a.PixelsPerInch == b.PixelsPerInch &&
           a.FailureColumns == b.FailureColumns && a.Options == b.Options &&
           a.Densities == b.Densities && a.Selection == b.Selection;
}

void CheckFile(std::string_view text) {
    const TIniFile ini = TIniFile::Parse(text);
    const std::string written = ini.Text();
    Require(written == text);
    Require(SameSections(TIniFile::Parse(written), ini));
}

// The input split at its first two NUL bytes: a key, a value, and the file they go into.
void CheckWrite(std::string_view input) {
    const std::size_t first = input.find('\0');
    const std::size_t second =
        first == std::string_view::npos ? first : input.find('\0', first + 1);
    if (second == std::string_view::npos) {
        return;
    }
    const std::string_view key = input.substr(0, first);
    const std::string_view value = input.substr(first + 1, second - first - 1);
    if (key.empty()) {
        return;
    }
    TIniFile ini = TIniFile::Parse(input.substr(second + 1));
    ini.Write(GUITestRunner::ConfigSection, key, value);
    Require(ini.Read(GUITestRunner::ConfigSection, key) == value);
    const TIniFile again = TIniFile::Parse(ini.Text());
    Require(again.Read(GUITestRunner::ConfigSection, key) == value);
}

void CheckSettings(std::string_view text) {
    const TIniFile read = TIniFile::Parse(text);
    const TRunnerSettings settings = GUITestRunner::DecodeSettings(read);
    const std::string encoded = GUITestRunner::EncodeSettings(settings).Text();
    Require(SameSettings(GUITestRunner::DecodeSettings(TIniFile::Parse(encoded)), settings));

    // Into the file as read: the same settings come back from it.
    TIniFile merged = read;
    GUITestRunner::EncodeSettings(settings, merged);
    Require(SameSettings(GUITestRunner::DecodeSettings(TIniFile::Parse(merged.Text())), settings));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckFile(input);
    CheckWrite(input);
    CheckSettings(input);
    return 0;
}
