#pragma once

// Stored layouts: a small text format that describes a form and its components, read
// while the form is constructed.
//
//   # comment
//   object testForm: TtestForm
//     Caption = 'Scaling test form'
//     Font.Height = -15
//     Scaled = True
//     OnClose = FormClose
//     object Panel1: TPanel
//       Left = 0
//       ...
//     end
//   end
//
// One item per line; indentation is free. Values are integers, 'strings' (a quote inside
// is doubled), identifiers (True, False, enumeration values, method names) and sets
// ([fsBold, fsItalic]). Each `object` names the component and its registered class; an
// object inside another is that control's child. Handlers are bound by method name from
// the root class's published table.

#include "platform/system/SysUtils.h"
#include "platform/ui/Controls.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A stored layout that cannot be read: names the layout and the line.
class EFilerError : public sys::Exception {
public:
    EFilerError(const std::string& layout, int line, const std::string& message);
    const std::string& Layout() const { return layout_; }
    int Line() const { return line_; }

private:
    std::string layout_;
    int line_;
};

// The ranges the reader accepts for integer properties: far beyond any screen, and small
// enough that an edge (position + size, a label beside its edit) stays well inside 32 bits.
inline constexpr int MaxLayoutPosition = 1'000'000;   // Left, Top, LabelSpacing: -max..max
inline constexpr int MaxLayoutSize = 1'000'000;       // Width, Height, ClientWidth...: 0..max
inline constexpr int MaxLayoutFontHeight = 10'000;    // Font.Height: -max..max
inline constexpr int MaxLayoutPixelsPerInch = 10'000; // PixelsPerInch: 1..max
// Objects nest at most this deep: more than any form needs, and few enough that building,
// scaling and freeing (all recursive) stay far from the stack's end.
inline constexpr int MaxLayoutNesting = 256;

// One property value as written in a layout. The accessors raise sys::Exception when the
// value is of another kind; the reader adds the layout and line.
struct TLayoutValue {
    enum class TKind { Integer, String, Identifier, Set };
    TKind Kind = TKind::Integer;
    std::int64_t Integer = 0;
    std::string Text;               // the string, or the identifier
    std::vector<std::string> Items; // the members of a set

    // The integer, which must lie in minimum..maximum.
    int AsInt(std::int64_t minimum, std::int64_t maximum) const;
    bool AsBool() const;
    const std::string& AsString() const;
    const std::string& AsIdent() const;
    // The identifier, looked up in a table of names for an enumeration.
    template <class E> E AsEnum(std::initializer_list<std::pair<std::string_view, E>> names) const {
        for (const auto& [name, value] : names) {
            if (AsIdent() == name) {
                return value;
            }
        }
        UnknownIdent();
    }

private:
    [[noreturn]] void UnknownIdent() const;
};

// A published field of a form class: a component reference the layout fills by name.
struct TPublishedField {
    std::string Name;
    // Whether the component fits the field's type.
    std::function<bool(const TComponent&)> Fits;
    // Stores the component into the field of `root`.
    std::function<void(TComponent& root, TComponent& component)> Assign;
};

// A published method of a form class: a handler the layout binds by name. Bind returns
// the method bound to `root` as a std::function of the method's own signature.
struct TPublishedMethod {
    std::string Name;
    std::function<std::any(TComponent& root)> Bind;
};

// Everything a form class publishes, declared once per class.
struct TPublishedTable {
    std::string ClassName;
    std::vector<TPublishedField> Fields;
    std::vector<TPublishedMethod> Methods;
};

template <class Form, class C> TPublishedField Field(std::string name, C* Form::*member) {
    return {
        std::move(name),
        [](const TComponent& component) { return dynamic_cast<const C*>(&component) != nullptr; },
        [member](TComponent& root, TComponent& component) {
            static_cast<Form&>(root).*member = &dynamic_cast<C&>(component);
        }};
}

template <class Form, class... Args>
TPublishedMethod Method(std::string name, void (Form::*method)(Args...)) {
    return {std::move(name), [method](TComponent& root) {
                Form* self = &static_cast<Form&>(root);
                return std::any(std::function<void(Args...)>([self, method](Args... args) {
                    (self->*method)(std::forward<Args>(args)...);
                }));
            }};
}

// Class registry: the classes a layout may name, each with its factory. The platform's
// controls are registered from the start.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterClass(const std::string& className, TComponentFactory factory);
template <class C> TComponentFactory FactoryOf() {
    return [](TComponent* owner) {
        return new C(owner);
    };
}
template <class C> void RegisterClass(const std::string& className) {
    RegisterClass(className, FactoryOf<C>());
}

// What a component's SetProperty may ask of the reader.
class TLayoutReader {
public:
    TLayoutReader(TComponent& root, const TPublishedTable& table)
        : root_(root)
        , table_(table) {}

    // The published method named by `value`, bound to the root, as the event type `E`.
    template <class E> E Handler(const TLayoutValue& value) const {
        const std::any bound = MethodAddress(value.AsIdent());
        if (const E* handler = std::any_cast<E>(&bound)) {
            return *handler;
        }
        throw sys::Exception("method '" + value.AsIdent() + "' does not fit this event");
    }

    std::any MethodAddress(const std::string& name) const;

private:
    TComponent& root_;
    const TPublishedTable& table_;
};

// The resource path of a form class's stored layout.
std::string LayoutResourcePath(std::string_view className);

// Reads a layout from the resource of `table.ClassName`; raises sys::EResNotFound when
// there is none.
std::string LoadLayoutResource(std::string_view className);

// Builds `root`'s components from the layout text and binds the published fields and
// handlers. Every component is in the loading state while the layout is read; loading
// ends for all once everything is bound. On error nothing created by this call
// survives, no published field is changed and EFilerError is raised.
void ReadLayout(TComponent& root, const TPublishedTable& table, std::string_view text,
                const std::string& layoutName);

} // namespace ui
