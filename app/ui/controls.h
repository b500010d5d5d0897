// The toolkit controls the windows are built from, where a plain Qt widget
// does not behave as the program needs.
#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <array>
#include <string>

// A text field that tells of every change of its text: typing, and text the
// program sets, also when the new text equals the old one (Qt itself is
// silent then). The update notification runs before the widget repaints.
class CEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CEdit(QWidget* parent = nullptr);

    // Sets the text, puts the caret at its start and sends the update
    // notification once, in every case.
    void SetWindowText(const QString& text);
    // Typed characters other than digits are refused; a paste or a drop
    // inserts only the digits of its text (what fits of it within the
    // field's limit). Text the program sets is not checked.
    void SetDigitsOnly(bool digitsOnly);

signals:
    void updated();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class DigitsValidator;

    bool digitsOnly_ = false;
    // The program's SetWindowText is running.
    bool settingText_ = false;
    // The text as of the last change, which an edit under way started from.
    QString shownText_;
};

// A push button drawn entirely from four images: up, down, focused and
// disabled. A missing image leaves the button empty in that state (the
// disabled state falls back to the up image).
class CBitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Image { Up = 0, Down, Focused, Disabled };

    explicit CBitmapButton(QWidget* parent = nullptr);

    // Loads the four images named by the caption followed by "U", "D", "F"
    // and "X"; false when the up image is missing.
    bool LoadBitmaps(const std::string& caption);
    const QImage& image(Image which) const { return images_[which]; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QImage, 4> images_;
};

// A push button or push-like check box that shows an image centred over its
// face, clipped to the face, in place of a caption. Without an image the
// face stays empty.
class CImageButton : public QPushButton {
    Q_OBJECT
public:
    explicit CImageButton(QWidget* parent = nullptr);

    void SetBitmap(const QImage& image);
    const QImage& Bitmap() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

// A group box drawn as an etched frame only, with no background of its own,
// so that what lies beneath shows through.
class CGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CGroupBox(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
