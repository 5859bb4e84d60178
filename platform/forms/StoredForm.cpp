#include "platform/forms/StoredForm.h"

#include "platform/forms/FormFile.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdCtrls.h"

#include <cctype>
#include <map>
#include <vector>

namespace forms {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsName(std::string_view text) {
    if (text.empty() ||
        !(std::isalpha(static_cast<unsigned char>(text.front())) || text.front() == '_')) {
        return false;
    }
    for (const char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            return false;
        }
    }
    return true;
}

// Calls `line` with each line's text, blanks trimmed, until it returns false.
template <class F> void ForEachLine(std::string_view text, F line) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos) {
            stop = text.size();
        }
        if (!line(Trimmed(text.substr(start, stop - start)))) {
            return;
        }
        start = stop + 1;
    }
}

// Each handler a layout names ("OnClose = FormClose"), by the event it is named for: the
// layout binds a method by the event's own type, so each is published as a handler of that
// event doing nothing.
std::vector<ui::TPublishedMethod> HandlersOf(std::string_view text) {
    std::map<std::string, std::string> events; // method -> the first event naming it
    ForEachLine(text, [&](std::string_view line) {
        const std::size_t equals = line.find('=');
        if (line.starts_with("On") && equals != std::string_view::npos) {
            const std::string_view event = Trimmed(line.substr(0, equals));
            const std::string_view method = Trimmed(line.substr(equals + 1));
            if (IsName(event) && IsName(method)) {
                events.emplace(std::string(method), std::string(event));
            }
        }
        return true;
    });
    std::vector<ui::TPublishedMethod> methods;
    for (const auto& [method, event] : events) {
        methods.push_back({method, [event = event](ui::TComponent&) -> std::any {
                               if (event == "OnClose") {
                                   return ui::TCloseEvent([](ui::TObject*, ui::TCloseAction&) {});
                               }
                               if (event == "OnCloseQuery") {
                                   return ui::TCloseQueryEvent([](ui::TObject*, bool&) {});
                               }
                               return ui::TNotifyEvent([](ui::TObject*) {});
                           }});
    }
    return methods;
}

} // namespace

std::string RootClassOf(std::string_view text) {
    std::string found;
    ForEachLine(text, [&](std::string_view line) {
        if (line.empty() || line.front() == '#') {
            return true;
        }
        // "object Name: TClass"
        if (line.starts_with("object") && line.size() > 6 && (line[6] == ' ' || line[6] == '\t')) {
            const std::size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                const std::string_view name = Trimmed(line.substr(colon + 1));
                if (IsName(name)) {
                    found = std::string(name);
                }
            }
        }
        return false; // only the first item can name the root
    });
    return found;
}

namespace {

// The caps a form file keeps, counted on the object lines before anything is built.
void CheckCounts(std::string_view text, const std::string& file) {
    int objects = 0;
    int line = 0;
    std::vector<int> children{0};
    ForEachLine(text, [&](std::string_view item) {
        ++line;
        if (item.starts_with("object") && item.size() > 6 && (item[6] == ' ' || item[6] == '\t')) {
            if (++objects > MaxFormControls) {
                throw ui::EFilerError(file, line,
                                      "more than " + std::to_string(MaxFormControls) +
                                          " objects, more than any form holds");
            }
            if (++children.back() > MaxFormSiblings && children.size() > 1) {
                throw ui::EFilerError(file, line,
                                      "more than " + std::to_string(MaxFormSiblings) +
                                          " objects inside one, more than Qt can paint");
            }
            children.push_back(0);
        } else if (item == "end" && children.size() > 1) {
            children.pop_back();
        }
        return true;
    });
}

} // namespace

void TStoredForm::Load(std::string_view text, const std::string& file) {
    // The layout's own root class, so that the reader takes it; no field is published.
    CheckCounts(text, file);
    const ui::TPublishedTable table{RootClassOf(text), {}, HandlersOf(text)};
    InitLayoutFromText(table, text, file);
}

void TStoredForm::Loaded() {
    // Read before the platform rescales the form, which sets it to the screen's.
    designPpi_ = PixelsPerInch();
    const int screen = ui::Screen ? ui::Screen->PixelsPerInch() : designPpi_;
    if (Scaled() && screen > 0 && screen != designPpi_) {
        BeforeRescale(screen, designPpi_);
    }
    TForm::Loaded();
}

namespace {

// Each control in the loading state meanwhile, as if its layout had given it these
// constraints: a change then resizes nothing, and the rescale that follows keeps each size
// within them. Resized at once, a size would be scaled twice: once to the new limit, once
// by the rescale.
void ScaleEveryControl(ui::TControl& control, int newPpi, int oldPpi,
                       const TConstraintScaler& scaler) {
    control.BeginLoading();
    scaler(control, newPpi, oldPpi);
    control.AbortLoading();
    if (auto* container = dynamic_cast<ui::TWinControl*>(&control)) {
        for (int i = 0; i < container->ControlCount(); ++i) {
            ScaleEveryControl(*container->Controls(i), newPpi, oldPpi, scaler);
        }
    }
}

} // namespace

void TStoredFormScaledConstraints::BeforeRescale(int screen, int design) {
    if (scaler_) {
        ScaleEveryControl(*this, screen, design, scaler_);
    }
}

} // namespace forms
