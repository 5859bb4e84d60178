#pragma once

// What a Qt Designer form file holds beyond what Qt's loader reports: read once, before
// the loader, so that a file that is no form, malformed XML, a form past the caps or a size
// beyond the platform's ranges is one sentence with its line, and so that custom classes,
// images and properties can be told about by line afterwards.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

// Elements nest at most this deep: a form of widgets in layouts in widgets is a few dozen
// levels; Qt's loader and the widgets' destructors recurse once per level.
inline constexpr int MaxDesignerNesting = 512;
// The largest point size a font may have: a glyph far larger is a picture of its own.
inline constexpr int MaxDesignerPointSize = 1000;
// A widget's size goes up to Qt's own limit (Designer writes it for "no maximum").
inline constexpr int MaxDesignerSize = 16'777'215;

struct TDesignerScan {
    struct TPlace {
        std::string Text; // a class, an image's path, a property's name
        int Line = 0;
    };
    struct TProperty {
        std::string Widget; // the widget's name
        std::string Class;  // and its class, as the file says
        std::string Name;
        int Line = 0;
    };
    int Widgets = 0;
    // Custom classes the file declares: the class it extends (empty when it says none).
    std::map<std::string, std::string> CustomBases;
    std::vector<TPlace> Images;        // pixmaps and icons, as the file names them
    std::vector<TPlace> ResourceFiles; // <include location="…"> of <resources>
    std::vector<TProperty> Properties; // each widget's own <property> elements
};

// Raises EFormFileError naming `file` and the line.
TDesignerScan ScanDesignerForm(std::string_view bytes, const std::string& file);

} // namespace forms
