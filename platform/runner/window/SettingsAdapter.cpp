#include "platform/runner/window/SettingsAdapter.h"

#include "platform/runner/window/FrameFit.h"

#include "platform/system/MulDiv.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <QWidget>

#include <numeric>

namespace GUITestRunner {

namespace {

// Keeps the window's normal placement while it is maximized. Qt's normalGeometry() cannot
// be trusted for it: it is empty for a window maximized before it was ever shown normal,
// and under a window manager the maximized size may arrive before the state that explains
// it. So every move and resize of the window in its normal state is noted here, the one
// before last too, and a maximize that came after its own resize takes that one back.
class TNormalPlacement : public QObject {
public:
    static constexpr const char* Name = "NormalPlacement";

    explicit TNormalPlacement(QWidget& window)
        : QObject(&window)
        , window_(window) {
        setObjectName(Name);
        window.installEventFilter(this);
    }
    static TNormalPlacement* Of(const QWidget& window) {
        return dynamic_cast<TNormalPlacement*>(
            window.findChild<QObject*>(Name, Qt::FindDirectChildrenOnly));
    }
    static TNormalPlacement& For(QWidget& window) {
        TNormalPlacement* keeper = Of(window);
        return keeper ? *keeper : *new TNormalPlacement(window);
    }
    // `placed` is what the window got, `requested` what the settings asked for before it
    // was fitted to the screen.
    void Set(const QRect& placed, const QRect& requested) {
        normal_ = placed;
        previous_ = placed;
        requested_ = requested;
    }
    QRect Normal() const { return normal_; }
    // The placement the user set: the one asked for while the window still has the size
    // that fitting it to this screen gave (with or without the frame), else the window's
    // own. A window fitted to a small screen at a high density then saves the size the
    // user chose, and gets it back on a screen where it fits.
    QRect UsersPlacement(const QRect& now) const {
        if (!requested_.isValid() || requested_.size() == now.size()) {
            return now;
        }
        const TScreenArea area = AvailableAreaOf(&window_);
        const QSize fitted = FittedSize(requested_.size(), FrameMarginsOf(window_), area);
        const QSize unframed = FittedSize(requested_.size(), {}, area);
        return now.size() == fitted || now.size() == unframed
                   ? QRect(now.topLeft(), requested_.size())
                   : now;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            const bool special = window_.windowState() &
                                 (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized);
            const QEvent::Type type = event->type();
            if ((type == QEvent::Move || type == QEvent::Resize) && !special &&
                window_.geometry() != normal_) {
                previous_ = normal_;
                normal_ = window_.geometry();
            } else if (type == QEvent::WindowStateChange && special &&
                       normal_ == window_.geometry() && previous_.isValid()) {
                normal_ = previous_;
            }
        }
        return false;
    }

private:
    QWidget& window_;
    QRect normal_;
    QRect previous_;
    QRect requested_;
};

void ApplySizes(QSplitter& splitter, const std::vector<int>& sizes) {
    if (static_cast<int>(sizes.size()) != splitter.count()) {
        return;
    }
    if (std::accumulate(sizes.begin(), sizes.end(), 0LL) > 0) {
        splitter.setSizes(QList<int>(sizes.begin(), sizes.end()));
    }
}

std::vector<int> SizesOf(const QSplitter& splitter) {
    const QList<int> sizes = splitter.sizes();
    return {sizes.begin(), sizes.end()};
}

TScreenArea PrimaryScreenArea() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? UsableArea(*primary) : TScreenArea{0, 0, 1024, 768};
}

void ApplyPlacement(ui::TForm& form, const std::optional<TPlacement>& saved, int pixelsPerInch) {
    const std::vector<TScreenArea> screens = AvailableScreenAreas();
    const TPlacement wanted = saved ? *saved : DefaultPlacement(pixelsPerInch, PrimaryScreenArea());
    const TPlacement placed = screens.empty() ? wanted : ReachablePlacement(wanted, screens);
    form.SetBounds(placed.Left, placed.Top, placed.Width, placed.Height);
    if (form.HandleAllocated()) {
        QWidget& window = *form.View();
        TNormalPlacement::For(window).Set(
            QRect(placed.Left, placed.Top, placed.Width, placed.Height),
            QRect(wanted.Left, wanted.Top, wanted.Width, wanted.Height));
        window.setWindowState(placed.Maximized ? Qt::WindowMaximized : Qt::WindowNoState);
    }
}

} // namespace

TRunnerSettings CaptureSettings(const TSettingsParts& parts, const TRunnerOptions& options,
                                const std::vector<int>& shownPaneSizes, int pixelsPerInch) {
    TRunnerSettings settings;
    settings.PixelsPerInch = pixelsPerInch;
    if (parts.Form.HandleAllocated()) {
        const QWidget* view = parts.Form.View();
        const bool maximized = view->isMaximized();
        // The normal placement, which the window gets back when it is no longer maximized.
        const TNormalPlacement* keeper = TNormalPlacement::Of(*view);
        QRect rect = view->geometry();
        if (maximized) {
            rect = keeper && keeper->Normal().isValid() ? keeper->Normal() : view->normalGeometry();
        }
        if (keeper) {
            rect = keeper->UsersPlacement(rect);
        }
        settings.Placement =
            rect.width() > 0 && rect.height() > 0
                ? TPlacement{rect.left(), rect.top(), rect.width(), rect.height(), maximized}
                : DefaultPlacement(pixelsPerInch, PrimaryScreenArea());
        settings.Placement->Maximized = maximized;
    }
    settings.TreeSplitter = SizesOf(*parts.Layout.TreeSplitter);
    settings.ResultSplitter =
        options.MessagePaneVisible ? SizesOf(*parts.Layout.ResultSplitter) : shownPaneSizes;
    settings.PicturesSplitter = parts.Pictures.Sizes();
    settings.FailureColumns = parts.Failures.ColumnWidths();
    settings.TreeColumns = {
        parts.Layout.Tree->header()->sectionSize(TTestTreeModel::DurationColumn)};
    settings.Options = options;
    // Only what differs from the default, so a large suite keeps a small file.
    const TTestTreeModel& model = parts.Model;
    for (int node = 0; node < model.NodeCount(); ++node) {
        if (model.Checked(node) != model.DefaultChecked(node)) {
            settings.Selection.emplace(model.Path(node), model.Checked(node));
        }
    }
    return settings;
}

void ApplyGeometry(const TSettingsParts& parts, const TRunnerSettings& saved, int pixelsPerInch) {
    const TRunnerSettings settings = saved.PixelsPerInch > 0 && saved.PixelsPerInch != pixelsPerInch
                                         ? RescaledTo(saved, pixelsPerInch)
                                         : saved;
    ApplyPlacement(parts.Form, settings.Placement, pixelsPerInch);
    ApplySizes(*parts.Layout.TreeSplitter, settings.TreeSplitter);
    ApplySizes(*parts.Layout.ResultSplitter, settings.ResultSplitter);
    parts.Pictures.SetSizes(settings.PicturesSplitter);
    parts.Failures.SetColumnWidths(settings.FailureColumns);
    // The name stretches; only the time's width is kept. A file without it keeps the default.
    if (!settings.TreeColumns.empty() && settings.TreeColumns[0] > 0) {
        parts.Layout.Tree->header()->resizeSection(TTestTreeModel::DurationColumn,
                                                   settings.TreeColumns[0]);
    }
}

TPlacement DefaultPlacement(int pixelsPerInch, const TScreenArea& screen) {
    const int width = sys::MulDiv(DefaultWidth, pixelsPerInch, 96);
    const int height = sys::MulDiv(DefaultHeight, pixelsPerInch, 96);
    // Centred in 64 bits: the area comes from the screen, but nothing here may overflow.
    const auto centred = [](int start, int room, int size) {
        return static_cast<int>(start + (static_cast<long long>(room) - size) / 2);
    };
    return {centred(screen.Left, screen.Width, width), centred(screen.Top, screen.Height, height),
            width, height, false};
}

void ApplySelection(TTestTreeModel& model, const TRunnerSettings& settings) {
    if (model.NodeCount() == 0) {
        return;
    }
    if (settings.Selection.empty()) {
        for (int node = 0; node < model.NodeCount(); ++node) {
            model.SetChecked(node, model.DefaultChecked(node));
        }
        return;
    }
    // Entries for nodes that no longer exist are ignored.
    const std::vector<std::string> paths = model.Paths();
    for (int node = 0; node < model.NodeCount(); ++node) {
        const auto found = settings.Selection.find(paths[node]);
        model.SetChecked(node, found != settings.Selection.end() ? found->second
                                                                 : model.DefaultChecked(node));
    }
}

} // namespace GUITestRunner
