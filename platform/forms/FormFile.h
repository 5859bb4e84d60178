#pragma once

// Form files a user points the program at: which kind a file is, its bytes within the
// caps, and the files a folder holds. Every problem is one sentence naming the file.

#include "platform/system/SysUtils.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

// A form file that cannot be loaded: the sentence names the file, and its line when there
// is one.
class EFormFileError : public sys::Exception {
public:
    EFormFileError(const std::string& file, int line, const std::string& problem);
    const std::string& File() const { return file_; }
    int Line() const { return line_; } // 0 when no line is to blame
    const std::string& Problem() const { return problem_; }

private:
    std::string file_;
    int line_;
    std::string problem_;
};

// A form file is read whole: far larger than any form, small enough to hold at once.
inline constexpr std::size_t MaxFormFileSize = 10 << 20;
// No form has this many controls; building and checking a larger one would take minutes.
inline constexpr int MaxFormControls = 100'000;
// Nor this many inside one control: Qt paints a widget's children by a recursion per child,
// which runs off the stack's end past some tens of thousands.
inline constexpr int MaxFormSiblings = 2'000;

enum class TFormKind {
    Unknown,
    StoredLayout, // the program's own format, "*.layout"
    Designer,     // Qt Designer, "*.ui"
};

// By the file's extension, as a folder's files are chosen.
TFormKind KindOf(std::string_view path);

// The file's bytes, or EFormFileError: missing, not a regular file, or over the cap.
std::string ReadFormFile(const std::string& path);

// One test's worth of form file: its test name and path, or why a path given holds none.
struct TFormFileEntry {
    std::string Name;    // unique in the list: the file's name, "login.ui" as "login_ui"
    std::string Path;    // as given, or the folder joined with the file's name
    std::string Problem; // a path that cannot be listed (a link loop): its test fails so
};

// The form files of the paths given, in their order: a file as itself (whatever its
// extension: a file of another kind fails its own test), a folder as every form file
// directly in it, sorted by name. A path that is neither is an entry of its own whose
// test fails with the reason; the others stand.
std::vector<TFormFileEntry> ListFormFiles(const std::vector<std::string>& paths);

// A test name for a file name: letters, digits, '_' and '-' kept, anything else '_'.
std::string TestNameOf(std::string_view fileName);

} // namespace forms
