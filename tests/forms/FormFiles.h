#pragma once

// Small form files written by the tests, each showing one thing, in a folder of their own
// that goes with the fixture.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace formtest {

// A Qt Designer form of `width` × `height` with `widgets` (elements inside its top widget).
inline std::string UiForm(const std::string& widgets, int width = 300, int height = 200,
                          const std::string& extra = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ui version=\"4.0\">\n"
           " <class>Form</class>\n"
           " <widget class=\"QWidget\" name=\"Form\">\n"
           "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>" +
           std::to_string(width) + "</width><height>" + std::to_string(height) +
           "</height></rect></property>\n" + widgets + " </widget>\n" + extra + "</ui>\n";
}

// One widget placed at a fixed geometry, with its text.
inline std::string Placed(const std::string& cls, const std::string& name, int x, int y, int w,
                          int h, const std::string& text = "", const std::string& more = "") {
    return "  <widget class=\"" + cls + "\" name=\"" + name +
           "\">\n   <property name=\"geometry\"><rect><x>" + std::to_string(x) + "</x><y>" +
           std::to_string(y) + "</y><width>" + std::to_string(w) + "</width><height>" +
           std::to_string(h) + "</height></rect></property>\n" +
           (text.empty()
                ? std::string()
                : "   <property name=\"" + std::string(cls == "QGroupBox" ? "title" : "text") +
                      "\"><string>" + text + "</string></property>\n") +
           more + "  </widget>\n";
}

// `count` labels in frames of 1000 each (a widget holds at most 2000), in a form.
inline std::string FramedLabels(int count) {
    std::string widgets;
    widgets.reserve(static_cast<std::size_t>(count) * 40);
    for (int i = 0; i < count; ++i) {
        if (i % 1000 == 0) {
            widgets += (i > 0 ? "</widget>\n" : "") +
                       std::string("<widget class=\"QFrame\" name=\"f") + std::to_string(i) +
                       "\">\n";
        }
        widgets += "<widget class=\"QLabel\" name=\"l" + std::to_string(i) + "\"/>\n";
    }
    return UiForm(widgets + "</widget>\n");
}

class TFolder {
public:
    TFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("forms-test-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

private:
    static inline int next_ = 0;
    std::filesystem::path path_;
};

} // namespace formtest
