#pragma once

// A form built from a layout written in the test, so that each test shows the one fault it
// is about; freed at the end of the test.

#include "platform/ui/Forms.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdCtrls.h"

#include <memory>
#include <string>

namespace picturetest {

class TFixtureForm : public ui::TForm {
public:
    explicit TFixtureForm(const std::string& text)
        : TForm(nullptr) {
        InitLayoutFromText(Published(), text, "fixture.layout");
    }
    static const ui::TPublishedTable& Published() {
        static const ui::TPublishedTable table{"TFixtureForm", {}, {}};
        return table;
    }
    ui::TControl& Find(const std::string& name) {
        return dynamic_cast<ui::TControl&>(*FindComponent(name));
    }
};

// A form of `width` × `height` at the screen's own density (not rescaled) holding `body`.
inline std::unique_ptr<TFixtureForm> MakeForm(const std::string& body, int width = 300,
                                              int height = 200) {
    return std::make_unique<TFixtureForm>(
        "object Fixture: TFixtureForm\n  ClientWidth = " + std::to_string(width) +
        "\n  ClientHeight = " + std::to_string(height) + "\n  Scaled = False\n" + body + "end\n");
}

} // namespace picturetest
