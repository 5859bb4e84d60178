#pragma once

// A form as a picture, taken by the form's own painting (QWidget::render), never from the
// screen: it works offscreen, with no display and for a form that was never shown. And the
// overlay: the same picture with each control's bounds and name and its size constraints.

#include "platform/ui/Forms.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

namespace pictures {

// Renders the form and its controls; creates the form's window when it has none.
QImage PictureOfForm(ui::TForm& form);
// Whether PictureOfForm can picture `form`: it has a size, and not one too large to hold.
bool Picturable(ui::TForm& form);

// `picture` (of `form`) washed out, with each control's bounds (solid blue) and name, its
// minimum size (dashed green) and maximum size (dotted red) from its top-left corner. A
// constraint of 0 (no limit) draws no edge for its side.
QImage OverlayPicture(const QImage& picture, ui::TForm& form, int density);

// The control's bounds in the form's coordinates (its parents' positions added up).
QRect BoundsInForm(const ui::TControl& control);

// A name for a control in messages: its own, or "LabeledEdit1.EditLabel" for an edit's
// caption label, or its class.
std::string ControlName(const ui::TControl& control);

// The picture as PNG.
QByteArray EncodePng(const QImage& picture);

} // namespace pictures
