#include "app/ui/controls.h"

#include "app/ui/bitmaps.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

CEdit::CEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!notifying_)
            emit updated();
    });
}

void CEdit::SetWindowText(const QString& text)
{
    // As the system's edit control does, text the program sets leaves the
    // caret at the start; the one notification follows with that caret.
    notifying_ = true;
    setText(text);
    setCursorPosition(0);
    notifying_ = false;
    emit updated();
}

void CEdit::keyPressEvent(QKeyEvent* event)
{
    if (digitsOnly_ && !isReadOnly()) {
        const QString typed = event->text();
        const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!command && !typed.isEmpty() && typed.at(0).isPrint()) {
            for (QChar c : typed) {
                if (!c.isDigit() || c.unicode() > 0x7F) {
                    QApplication::beep();
                    event->accept();
                    return;
                }
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

CBitmapButton::CBitmapButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

bool CBitmapButton::LoadBitmaps(const std::string& caption)
{
    static const char kSuffixes[4] = {'U', 'D', 'F', 'X'};
    for (size_t i = 0; i < images_.size(); ++i)
        images_[i] = LoadBitmapResource(caption + kSuffixes[i]);
    update();
    return !images_[Up].isNull();
}

void CBitmapButton::paintEvent(QPaintEvent*)
{
    const QImage* image = &images_[Up];
    if (!isEnabled()) {
        if (!images_[Disabled].isNull())
            image = &images_[Disabled];
    } else if (isDown()) {
        image = &images_[Down];
    } else if (hasFocus() && !images_[Focused].isNull()) {
        image = &images_[Focused];
    }
    if (image->isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, *image);
}

CImageButton::CImageButton(QWidget* parent) : QPushButton(parent) {}

void CImageButton::SetBitmap(const QImage& image)
{
    image_ = image;
    update();
}

void CImageButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    if (image_.isNull())
        return;
    // The face inside the bevel; a pressed or checked button shifts its
    // image by one pixel like a pressed caption.
    const QRect face = rect().adjusted(2, 2, -2, -2);
    QPoint origin(face.x() + (face.width() - image_.width()) / 2, face.y() + (face.height() - image_.height()) / 2);
    if (isDown() || isChecked())
        origin += QPoint(1, 1);
    painter.setClipRect(face);
    // A disabled button shows its image faded, as a disabled caption is.
    if (!isEnabled())
        painter.setOpacity(0.35);
    painter.drawImage(origin, image_);
}

CGroupBox::CGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void CGroupBox::paintEvent(QPaintEvent*)
{
    // The frame's top edge runs through the middle of the title's line, as
    // in the dialog template's group boxes.
    QPainter painter(this);
    const int top = title().isEmpty() ? 0 : fontMetrics().height() / 2;
    const QRect frame = rect().adjusted(0, top, -2, -2);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    if (!title().isEmpty()) {
        const QRect text(8, 0, fontMetrics().horizontalAdvance(title()) + 4, fontMetrics().height());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignCenter, title());
    }
}
