/*
 * Reads a form's XML in one forward pass, gathering widgets, properties, images and custom classes
 * with their lines, and throws EFormFileError at the first breach of a limit. Run hands each token
 * to Start, End or Text. These share a stack of open element names, which tells them where they
 * stand, and a pair of stacks for the open widgets and their child counts.
 */
#include "platform/forms/DesignerScan.h"

#include "platform/forms/FormFile.h"
#include "platform/ui/Layout.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <vector>

namespace forms {

namespace {

class TScanner {
public:
    // Neither the bytes nor the file name is copied: both must outlive the scanner.
    TScanner(std::string_view bytes, const std::string& file)
        : xml_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))
        , file_(file) {}

    TDesignerScan Run() {
        while (!xml_.atEnd()) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (token == QXmlStreamReader::StartElement) {
                Start();
            } else if (token == QXmlStreamReader::EndElement) {
                End();
            } else if (token == QXmlStreamReader::Characters && !xml_.isWhitespace()) {
                Text();
            }
        }
        // atEnd() is also true after an error, so the loop ends on broken XML as well. This goes
        // before the checks below: a file cut off before its first widget would otherwise be
        // reported as holding none.
        if (xml_.hasError()) {
            Fail(static_cast<int>(xml_.lineNumber()),
                 "is not well-formed XML: " + xml_.errorString().toStdString());
        }
        if (!sawRoot_) {
            Fail(0, "is not a Qt Designer form: it holds no XML element");
        }
        if (scan_.Widgets == 0) {
            Fail(0, "holds no widget: a Qt Designer form has one <widget> inside <ui>");
        }
        // Moved out of the member, so a scanner runs once.
        return std::move(scan_);
    }

private:
    [[noreturn]] void Fail(int line, const std::string& problem) const {
        throw EFormFileError(file_, line, problem);
    }
    int Line() const { return static_cast<int>(xml_.lineNumber()); }
    std::string Name() const { return xml_.name().toString().toStdString(); }
    std::string Attribute(const char* name) const {
        return xml_.attributes().value(QLatin1String(name)).toString().toStdString();
    }
    // Counts from the innermost open element: with ui, widget, property open, Parent(0) is
    // "property" and Parent() is "widget". Past the root it gives an empty string, which matches
    // no element name.
    const std::string& Parent(std::size_t up = 1) const {
        static const std::string none;
        return open_.size() > up ? open_[open_.size() - 1 - up] : none;
    }

    void Start() {
        const std::string name = Name();
        if (!sawRoot_) {
            sawRoot_ = true;
            if (name != "ui") {
                Fail(Line(),
                     "is not a Qt Designer form: its root element is <" + name + ">, not <ui>");
            }
        }
        // Pushed before the checks below, so that Parent() there means the element around this
        // one.
        open_.push_back(name);
        if (open_.size() > MaxDesignerNesting) {
            Fail(Line(),
                 "nests elements more than " + std::to_string(MaxDesignerNesting) + " levels deep");
        }
        if (name == "widget") {
            if (++scan_.Widgets > MaxFormControls) {
                Fail(Line(), "has more than " + std::to_string(MaxFormControls) +
                                 " widgets, more than any form holds");
            }
            // Counted in the nearest widget above, through its layouts and items.
            if (!widgets_.empty() && ++children_.back() > MaxFormSiblings) {
                Fail(Line(), "holds more than " + std::to_string(MaxFormSiblings) + " widgets in " +
                                 widgets_.back().second + ", more than Qt can paint");
            }
            // Pushed after the count above, which needs children_.back() to be still the enclosing
            // widget's. Both stacks must grow and shrink together.
            widgets_.push_back({Attribute("class"), Attribute("name")});
            children_.push_back(0);
        } else if (name == "property" && Parent() == "widget" && !widgets_.empty()) {
            // A property of a layout or a spacer has another parent and is passed over, so the
            // widget on top of the stack is the property's owner.
            scan_.Properties.push_back(
                {widgets_.back().second, widgets_.back().first, Attribute("name"), Line()});
        } else if (name == "include" && Parent() == "resources") {
            scan_.ResourceFiles.push_back({Attribute("location"), Line()});
        } else if (name == "customwidget") {
            // Cleared so that a class without <extends> does not take the base of the one declared
            // before it.
            custom_.clear();
            customBase_.clear();
        }
    }

    void End() {
        const std::string name = Name();
        if (name == "widget" && !widgets_.empty()) {
            widgets_.pop_back();
            children_.pop_back();
        } else if (name == "customwidget" && !custom_.empty()) {
            // Stored at the end tag, when <class> and <extends> have both been read, in whichever
            // order. A class declared twice keeps its last base.
            scan_.CustomBases[custom_] = customBase_;
        }
        if (!open_.empty()) {
            open_.pop_back();
        }
    }

    void Text() {
        const std::string& element = open_.empty() ? Parent(0) : open_.back();
        const std::string text = xml_.text().toString().trimmed().toStdString();
        const std::string& holder = Parent();
        if (element == "class" && holder == "customwidget") {
            custom_ = text;
        } else if (element == "extends" && holder == "customwidget") {
            customBase_ = text;
        } else if (element == "pixmap" || element == "iconset" ||
                   (holder == "iconset" && (element.ends_with("off") || element.ends_with("on")))) {
            // An iconset may name its picture in its own text and again in a child for a state,
            // such as <normaloff>, so one path can be listed more than once.
            scan_.Images.push_back({text, Line()});
        } else if ((holder == "rect" || holder == "size") &&
                   (element == "x" || element == "y" || element == "width" ||
                    element == "height")) {
            CheckNumber(element, text, element == "x" || element == "y");
        } else if (element == "pointsize" && holder == "font") {
            // Text that is no number fails inside Number; 0 and negative sizes fail the range
            // below.
            const long long value = Number(element, text);
            if (value < 1 || value > MaxDesignerPointSize) {
                Fail(Line(), "a font of " + text + " points is beyond the 1.." +
                                 std::to_string(MaxDesignerPointSize) + " a form's font may take");
            }
        }
    }

    // Accepts a whole number and nothing else: "1.5" and "12px" fail. The type is wider than int
    // so that a width of 3000000000 still parses and is then refused by CheckNumber as out of
    // range, a clearer message than "not a whole number".
    long long Number(const std::string& element, const std::string& text) const {
        bool ok = false;
        const long long value = QByteArray::fromStdString(text).toLongLong(&ok);
        if (!ok) {
            Fail(Line(), "<" + element + "> holds \"" + text + "\", not a whole number");
        }
        return value;
    }

    // Both ends are allowed: a width of 16777215 passes, 16777216 and -1 fail. Positions may be
    // negative, down to the same distance as they may go up.
    void CheckNumber(const std::string& element, const std::string& text, bool position) const {
        const long long value = Number(element, text);
        const long long lowest = position ? -ui::MaxLayoutPosition : 0;
        const long long highest = position ? ui::MaxLayoutPosition : MaxDesignerSize;
        if (value < lowest || value > highest) {
            Fail(Line(), "the " + element + " " + text + " is beyond the " +
                             std::to_string(lowest) + ".." + std::to_string(highest) +
                             " the platform accepts");
        }
    }

    QXmlStreamReader xml_;
    const std::string& file_;
    TDesignerScan scan_;
    bool sawRoot_ = false;
    std::vector<std::string> open_;
    std::vector<std::pair<std::string, std::string>> widgets_; // class, name
    std::vector<int> children_;                                // widgets in each of them
    // The <customwidget> being read, held until its end tag.
    std::string custom_;
    std::string customBase_;
};

} // namespace

TDesignerScan ScanDesignerForm(std::string_view bytes, const std::string& file) {
    return TScanner(bytes, file).Run();
}

} // namespace forms
