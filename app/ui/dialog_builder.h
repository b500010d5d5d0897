// Builds the toolkit widgets of a dialog template: each control at its
// place in pixels, in template order, with the dialog's font.
#pragma once

#include "res/templates.h"

#include <QFont>
#include <QPoint>
#include <QWidget>

class QDialog;

#include <map>
#include <string_view>
#include <vector>

// The font a template names: "MS Sans Serif" is drawn with Liberation Sans
// (metrics close to the 6 x 13 base units), at the pixel size the points
// give at 96 dots per inch (11 pixels for 8 points).
QFont DialogFont(std::string_view face, int points);

// The font of the form's time fields: 18 pixels of cell height, weight 500.
QFont TimeFieldFont();

// The id a built control carries (0 for a control the code never
// addresses).
int ControlId(const QWidget* control);
void SetControlId(QWidget* control, int id);

struct BuiltControls {
    std::map<int, QWidget*> byId;   // controls with a nonzero id
    std::vector<QWidget*> inOrder;  // every control, in template order
};

// Creates the template's controls as children of parent, offset by origin
// (the parent's client origin). Placeholders of owner-drawn buttons are not
// created: the window makes those buttons itself.
BuiltControls BuildControls(const Res::DialogTemplate& dialog, QWidget* parent, QPoint origin = {});

// Makes dialog a modal dialog window of the template: its caption, a frame
// with caption, system menu and close box and no sizing border, the
// template's font and size, the program's icon; then builds its controls.
BuiltControls BuildDialog(const Res::DialogTemplate& dialog, QDialog* window);

// The pixel rectangle of a control, at the given client origin.
QRect ControlRect(const Res::ControlTemplate& control, QPoint origin = {});
