#include "platform/ui/Layout.h"

#include "platform/ui/StdCtrls.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <memory>
#include <unordered_set>

namespace ui {

// --- Errors and values ------------------------------------------------------------------

EFilerError::EFilerError(const std::string& layout, int line, const std::string& message)
    : sys::Exception("Error in layout " + layout + ", line " + std::to_string(line) + ": " +
                     message)
    , layout_(layout)
    , line_(line) {}

// The range is checked in 64 bits before narrowing, so the cast keeps the value as long as the
// caller's bounds themselves fit an int. With bounds 0..31, a value of 40 raises instead of being
// clipped.
int TLayoutValue::AsInt(std::int64_t minimum, std::int64_t maximum) const {
    if (Kind != TKind::Integer) {
        throw sys::Exception("an integer expected");
    }
    if (Integer < minimum || Integer > maximum) {
        throw sys::Exception("integer " + std::to_string(Integer) + " out of range " +
                             std::to_string(minimum) + ".." + std::to_string(maximum));
    }
    return static_cast<int>(Integer);
}

// The spelling is case-sensitive, and a quoted 'True' fails too because its kind is String, not
// Identifier.
bool TLayoutValue::AsBool() const {
    if (Kind == TKind::Identifier) {
        if (Text == "True") {
            return true;
        }
        if (Text == "False") {
            return false;
        }
    }
    throw sys::Exception("True or False expected");
}

const std::string& TLayoutValue::AsString() const {
    if (Kind != TKind::String) {
        throw sys::Exception("a quoted string expected");
    }
    return Text;
}

const std::string& TLayoutValue::AsIdent() const {
    if (Kind != TKind::Identifier) {
        throw sys::Exception("an identifier expected");
    }
    return Text;
}

// Always throws. It ends a chain of comparisons in which none of the accepted names matched Text.
void TLayoutValue::UnknownIdent() const {
    throw sys::Exception("'" + Text + "' is not a valid value here");
}

// --- Class registry ---------------------------------------------------------------------

namespace {

using TRegistry = std::map<std::string, TComponentFactory, std::less<>>;

// A function-local static is built on the first call, so RegisterClass works even from another
// file's static initialisation. The transparent comparator lets lookups use a string_view without
// making a string.
TRegistry& Registry() {
    static TRegistry registry = {
        {"TPanel", FactoryOf<TPanel>()},
        {"TGroupBox", FactoryOf<TGroupBox>()},
        {"TLabel", FactoryOf<TLabel>()},
        {"TEdit", FactoryOf<TEdit>()},
        {"TLabeledEdit", FactoryOf<TLabeledEdit>()},
    };
    return registry;
}

} // namespace

// A second registration under the same name replaces the first, including a built-in one. The
// registry is consulted while a layout is being built, so a class must be registered before the
// first layout that uses it is read.
void RegisterClass(const std::string& className, TComponentFactory factory) {
    Registry()[className] = std::move(factory);
}

// --- Resources --------------------------------------------------------------------------

std::string LayoutResourcePath(std::string_view className) {
    return ":/layouts/" + std::string(className) + ".layout";
}

std::string LoadLayoutResource(std::string_view className) {
    const std::string path = LayoutResourcePath(className);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw sys::EResNotFound("Resource " + std::string(className) +
                                " not found: no stored layout " + path);
    }
    // The file is opened without text translation, so carriage returns arrive here unchanged;
    // Parse strips them from each line.
    return file.readAll().toStdString();
}

// Searches in table order with an exact name match, and binds the method to the root, whichever
// component's property asked for it. The error carries no line; when the call comes from a
// SetProperty, ApplyProperties adds it.
std::any TLayoutReader::MethodAddress(const std::string& name) const {
    for (const TPublishedMethod& method : table_.Methods) {
        if (method.Name == name) {
            return method.Bind(root_);
        }
    }
    throw sys::Exception("there is no published method '" + name + "' in " + table_.ClassName);
}

// --- Parser -----------------------------------------------------------------------------

namespace {

struct TProperty {
    std::string Name;
    TLayoutValue Value;
    // Kept because properties are applied only after parsing has finished, when the scanner's
    // position is long gone.
    int Line = 0;
};

// Children are held by pointer so that a node keeps its address when the vector around it grows.
// Parse relies on this for its stack of open nodes.
struct TObjectNode {
    std::string Name;
    std::string ClassName;
    int Line = 0;
    std::vector<TProperty> Properties;
    std::vector<std::unique_ptr<TObjectNode>> Children;
};

bool IsIdentStart(char c) {
    // The cast is needed because the character functions are undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Scans one line; every method raises a plain message, the parser adds the line.
class TLineScanner {
public:
    // Only a view is kept, so the scanned line must outlive the scanner.
    explicit TLineScanner(std::string_view text)
        : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ >= text_.size();
    }
    // Consumes the character only on a match; leading blanks are skipped either way.
    bool Accept(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Accept(c)) {
            throw sys::Exception(std::string("'") + c + "' expected");
        }
    }
    std::string Identifier() {
        SkipBlanks();
        if (pos_ >= text_.size() || !IsIdentStart(text_[pos_])) {
            throw sys::Exception("identifier expected");
        }
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsIdentChar(text_[pos_])) {
            ++pos_;
        }
        return std::string(text_.substr(start, pos_ - start));
    }
    // A property name: identifiers joined by dots (Font.Height).
    std::string PropertyName() {
        std::string name = Identifier();
        // Blanks are not skipped before a dot, so "Font .Height" yields just "Font" and the parser
        // then fails looking for '='.
        while (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            name += '.';
            name += Identifier();
        }
        return name;
    }
    // The first character alone decides the kind, and the rest must then fit it. True and False
    // come back as plain identifiers, to be interpreted by AsBool.
    TLayoutValue Value() {
        SkipBlanks();
        TLayoutValue value;
        if (pos_ >= text_.size()) {
            throw sys::Exception("value expected");
        }
        const char c = text_[pos_];
        if (c == '\'') {
            value.Kind = TLayoutValue::TKind::String;
            value.Text = QuotedString();
        } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
            value.Kind = TLayoutValue::TKind::Integer;
            value.Integer = IntegerLiteral();
        } else if (c == '[') {
            ++pos_;
            value.Kind = TLayoutValue::TKind::Set;
            // The empty set "[]" is accepted here, while "[a,]" fails because an identifier must
            // follow each comma. Repeated items are kept as written.
            if (!Accept(']')) {
                do {
                    value.Items.push_back(Identifier());
                } while (Accept(','));
                Expect(']');
            }
        } else if (IsIdentStart(c)) {
            value.Kind = TLayoutValue::TKind::Identifier;
            value.Text = Identifier();
        } else {
            throw sys::Exception("value expected");
        }
        return value;
    }
    // A '#' starts a comment only at the beginning of a line, so "Width = 10 # wide" ends up here
    // as unexpected text.
    void ExpectEnd() {
        if (!AtEnd()) {
            throw sys::Exception("unexpected text '" + std::string(text_.substr(pos_)) + "'");
        }
    }

private:
    // A doubled quote stands for one quote: 'It''s' gives It's, and '' gives an empty string.
    // There are no other escapes, and a string cannot continue on the next line because the
    // scanner sees only one.
    std::string QuotedString() {
        ++pos_; // opening quote
        std::string result;
        for (;;) {
            if (pos_ >= text_.size()) {
                throw sys::Exception("unterminated string");
            }
            const char c = text_[pos_++];
            if (c == '\'') {
                if (pos_ < text_.size() && text_[pos_] == '\'') {
                    result += '\'';
                    ++pos_;
                    continue;
                }
                return result;
            }
            result += c;
        }
    }
    std::int64_t IntegerLiteral() {
        const bool negative = text_[pos_] == '-';
        if (text_[pos_] == '-' || text_[pos_] == '+') {
            ++pos_;
        }
        if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            throw sys::Exception("digits expected");
        }
        std::int64_t magnitude = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            magnitude = magnitude * 10 + (text_[pos_] - '0');
            // Checked after every digit, so the value entering the multiplication is at most 2^40
            // and the product cannot overflow 64 bits, however many digits follow.
            if (magnitude > (std::int64_t{1} << 40)) {
                throw sys::Exception("integer too large");
            }
            ++pos_;
        }
        // Rejects "12px" as one bad number rather than reading 12 and leaving "px" behind.
        if (pos_ < text_.size() && IsIdentChar(text_[pos_])) {
            throw sys::Exception("malformed number");
        }
        return negative ? -magnitude : magnitude;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// The tree of objects as the lines build it: the objects open at the current line, the
// innermost last. Every method raises a plain message; Parse adds the line.
class TObjectTree {
public:
    void Line(TLineScanner& scan, int lineNumber) {
        if (rootClosed_) {
            throw sys::Exception("text after the end of the root object");
        }
        const std::string word = scan.PropertyName();
        if (word == "object") {
            Object(scan, lineNumber);
        } else if (word == "end") {
            End(scan);
        } else {
            Property(word, scan, lineNumber);
        }
    }

    std::unique_ptr<TObjectNode> Finish(const std::string& layout, int lastLine) {
        if (!root_) {
            throw EFilerError(layout, std::max(lastLine, 1), "the layout holds no object");
        }
        if (!open_.empty()) {
            throw EFilerError(layout, open_.back()->Line,
                              "object " + open_.back()->Name + " is not closed with 'end'");
        }
        return std::move(root_);
    }

private:
    void Object(TLineScanner& scan, int lineNumber) {
        auto node = std::make_unique<TObjectNode>();
        node->Line = lineNumber;
        node->Name = scan.Identifier();
        scan.Expect(':');
        node->ClassName = scan.Identifier();
        scan.ExpectEnd();
        if (open_.size() >= MaxLayoutNesting) {
            throw sys::Exception("objects nested more than " + std::to_string(MaxLayoutNesting) +
                                 " levels deep");
        }
        TObjectNode* raw = node.get();
        if (open_.empty()) {
            root_ = std::move(node);
        } else {
            open_.back()->Children.push_back(std::move(node));
        }
        open_.push_back(raw);
    }

    void End(TLineScanner& scan) {
        scan.ExpectEnd();
        if (open_.empty()) {
            throw sys::Exception("'end' without 'object'");
        }
        open_.pop_back();
        rootClosed_ = open_.empty();
    }

    void Property(const std::string& name, TLineScanner& scan, int lineNumber) {
        if (open_.empty()) {
            throw sys::Exception("'object' expected");
        }
        scan.Expect('=');
        TProperty property{name, scan.Value(), lineNumber};
        scan.ExpectEnd();
        open_.back()->Properties.push_back(std::move(property));
    }

    std::unique_ptr<TObjectNode> root_;
    std::vector<TObjectNode*> open_;
    bool rootClosed_ = false;
};

std::unique_ptr<TObjectNode> Parse(std::string_view text, const std::string& layout) {
    TObjectTree tree;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos) {
            stop = text.size();
        }
        std::string_view line = text.substr(start, stop - start);
        start = stop + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        TLineScanner scan(line);
        if (scan.AtEnd() || scan.Accept('#')) {
            continue;
        }
        try {
            tree.Line(scan, lineNumber);
        } catch (const EFilerError&) {
            throw;
        } catch (const std::exception& e) {
            throw EFilerError(layout, lineNumber, e.what());
        }
    }
    return tree.Finish(layout, lineNumber);
}

// --- Building the components ------------------------------------------------------------

class TBuilder {
public:
    TBuilder(TComponent& root, const TPublishedTable& table, const std::string& layout)
        : root_(root)
        , table_(table)
        , layout_(layout)
        , reader_(root, table) {}

    // May throw at any stage and leave the work half done; the caller must then call Undo.
    void Build(const TObjectNode& node) {
        if (node.ClassName != table_.ClassName) {
            throw EFilerError(layout_, node.Line,
                              "the root object is a " + node.ClassName + ", not a " +
                                  table_.ClassName);
        }
        // Set before the names are collected, so that no component in the layout can take the
        // root's own name.
        root_.SetName(node.Name);
        // Every name the root already knows, so that each new one is checked in constant
        // time: a linear search per component made large layouts quadratic.
        names_.insert(root_.Name());
        for (int i = 0; i < root_.ComponentCount(); ++i) {
            names_.insert(root_.Components(i)->Name());
        }
        ApplyProperties(root_, node);
        CreateChildren(root_, node);
        BindFields(node);
    }

    // Frees what this load created, the last first: children go before their parents.
    void Undo() {
        // Parents enter created_ before their children, so working from the back deletes the
        // children first. The root is not in the list and is never deleted here.
        while (!created_.empty()) {
            delete created_.back();
            created_.pop_back();
        }
    }

    const std::vector<TComponent*>& Created() const { return created_; }

private:
    void ApplyProperties(TComponent& component, const TObjectNode& node) {
        for (const TProperty& property : node.Properties) {
            try {
                // Both a false return and an exception end up as an error naming the object and
                // property, such as "Edit1.Width: an integer expected", at the property's own
                // line.
                if (!component.SetProperty(reader_, property.Name, property.Value)) {
                    throw sys::Exception("unknown property '" + property.Name + "' of " +
                                         node.ClassName);
                }
            } catch (const EFilerError&) {
                throw;
            } catch (const std::exception& e) {
                throw EFilerError(layout_, property.Line,
                                  node.Name + "." + property.Name + ": " + e.what());
            }
        }
    }

    void CreateChildren(TComponent& parent, const TObjectNode& node) {
        for (const auto& child : node.Children) {
            // Names must be unique across the whole layout, not just among siblings, because
            // fields are later found by name on the root.
            if (!names_.insert(child->Name).second) {
                throw EFilerError(layout_, child->Line,
                                  "a component named " + child->Name + " already exists");
            }
            const auto factory = Registry().find(child->ClassName);
            if (factory == Registry().end()) {
                throw EFilerError(layout_, child->Line, "unknown class " + child->ClassName);
            }
            // The root owns every component, however deeply nested; the nesting itself is
            // expressed only through SetParent below.
            TComponent* component = factory->second(&root_);
            // Recorded before any further step that can throw, so that Undo also frees a component
            // that failed halfway.
            created_.push_back(component);
            component->BeginLoading();
            component->SetName(child->Name);
            // Components that are not controls get no parent and may appear under any object;
            // controls need a TWinControl around them.
            if (auto* control = dynamic_cast<TControl*>(component)) {
                auto* container = dynamic_cast<TWinControl*>(&parent);
                if (!container) {
                    throw EFilerError(layout_, child->Line,
                                      node.ClassName + " " + node.Name + " cannot hold controls");
                }
                control->SetParent(container);
            }
            // Properties are applied once the parent is set but before the component's own
            // children exist.
            ApplyProperties(*component, *child);
            CreateChildren(*component, *child);
        }
    }

    // All fields are checked before any is written, so a failing load changes none.
    void BindFields(const TObjectNode& rootNode) {
        std::vector<std::pair<const TPublishedField*, TComponent*>> bindings;
        for (const TPublishedField& field : table_.Fields) {
            TComponent* component = root_.FindComponent(field.Name);
            if (!component) {
                // A missing component has no line in the layout, so the root's line is reported.
                throw EFilerError(layout_, rootNode.Line,
                                  "published field " + field.Name + " of " + table_.ClassName +
                                      " has no component in the layout");
            }
            if (!field.Fits(*component)) {
                throw EFilerError(layout_, LineOf(rootNode, field.Name),
                                  "component " + field.Name + " is a " + component->ClassName() +
                                      ", which does not fit the published field");
            }
            bindings.emplace_back(&field, component);
        }
        for (const auto& [field, component] : bindings) {
            field->Assign(root_, *component);
        }
    }

    // Depth-first search by name. Lines count from 1, so 0 can mean "not found", as for a
    // component the root held before the load.
    static int LineOf(const TObjectNode& node, const std::string& name) {
        if (node.Name == name) {
            return node.Line;
        }
        for (const auto& child : node.Children) {
            if (const int line = LineOf(*child, name)) {
                return line;
            }
        }
        return 0;
    }

    TComponent& root_;
    const TPublishedTable& table_;
    const std::string& layout_;
    TLayoutReader reader_;
    // Plain pointers without ownership: after a successful load they are simply dropped with the
    // builder, and only Undo deletes through them.
    std::vector<TComponent*> created_;
    std::unordered_set<std::string> names_;
};

} // namespace

void ReadLayout(TComponent& root, const TPublishedTable& table, std::string_view text,
                const std::string& layoutName) {
    const std::unique_ptr<TObjectNode> tree = Parse(text, layoutName);
    // A copy, because Build renames the root early and a failed load must put the old name back.
    const std::string previousName = root.Name();
    TBuilder builder(root, table, layoutName);
    root.BeginLoading();
    try {
        builder.Build(*tree);
    } catch (...) {
        // The new components go first, while the root is still in its loading state; only then is
        // that state abandoned.
        builder.Undo();
        root.SetName(previousName);
        root.AbortLoading();
        throw;
    }
    // Runs in creation order, parents before children, and only after the published fields are
    // bound.
    for (TComponent* component : builder.Created()) {
        component->EndLoading();
    }
    // Last, so that the root settles (a form scales) with every component in place.
    root.EndLoading();
}

} // namespace ui
