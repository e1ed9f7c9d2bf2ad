#include "ui/qt/StationTile.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

#include "ui/qt/EnterPresses.h"

namespace ctflash {

namespace {

constexpr int Margin = 8;
constexpr int PlainHeight = 136;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QFont BigOf(const QFont& base) {
    QFont big = base;
    big.setPointSizeF(base.pointSizeF() * 1.6);
    big.setBold(true);
    return big;
}

QFont SmallOf(const QFont& base) {
    QFont small = base;
    small.setPointSizeF(base.pointSizeF() * 0.85);
    return small;
}

// Draws `text` wrapped into `box`: the lines that fit whole, the last of them elided when
// more is left (the tooltip and the screen reader have it all), none below the box.
void DrawWrapped(QPainter& p, const QRect& box, const QString& text) {
    const QFontMetrics fm(p.font());
    const int fit = std::max(1, (box.height() + fm.leading()) / fm.lineSpacing());
    QTextLayout layout(text, p.font());
    layout.beginLayout();
    int y = box.top();
    for (int n = 0; n < fit; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(box.width());
        const QRect row(box.left(), y, box.width(), fm.height());
        if (n == fit - 1) {
            p.drawText(row, Qt::AlignLeft | Qt::AlignTop,
                       fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width()));
            break;
        }
        p.drawText(row, Qt::AlignLeft | Qt::AlignTop,
                   text.mid(line.textStart(), line.textLength()).trimmed());
        y += fm.lineSpacing();
    }
    layout.endLayout();
}

}  // namespace

// Top to bottom: the label (and the id field beside it), the port, the words, with ids the
// bound id (and Flash again) and the last word on the ids, then the gauge, the counts and the
// last unit's time. The words take what the rest leaves; with ids and no note, the note's
// line too, so that "scan the unit" has room to wrap.
struct StationTile::Rows {
    int width = 0;  // inside the margins
    int bigHeight = 0, smallHeight = 0, height = 0;
    QRect label, field, port, words, idLine, button, note, gauge, counts, lastUnit;
};

StationTile::Rows StationTile::RowsNow() const {
    Rows r;
    const QFont big = BigOf(font()), small = SmallOf(font());
    const QFontMetrics bm(big), sm(small), fm(font());
    r.width = width() - 2 * Margin;
    r.bigHeight = bm.height();
    r.smallHeight = sm.height();
    r.height = fm.height();
    const int w = r.width;
    int y = Margin;
    int labelWidth = w;
    if (tile_.takesIds) {
        // The label keeps its own width, up to half the tile; the field takes the rest.
        labelWidth = std::min(bm.horizontalAdvance(Q(tile_.label)) + 2, w / 2);
        const int fieldHeight = std::max(r.bigHeight, fm.height() + 6);
        r.field = QRect(Margin + labelWidth + 6, y, w - labelWidth - 6, fieldHeight);
        r.label = QRect(Margin, y, labelWidth, fieldHeight);
        y += fieldHeight;
    } else {
        r.label = QRect(Margin, y, w, r.bigHeight);
        y += r.bigHeight;
    }
    r.port = QRect(Margin, y, w, r.smallHeight);
    y += r.smallHeight + 2;

    const int gaugeHeight = fm.height() + 2;
    int bottom = height() - Margin - 2 * r.smallHeight - gaugeHeight - 4;
    r.gauge = QRect(Margin, bottom + 2, w, gaugeHeight);
    r.counts = QRect(Margin, r.gauge.bottom() + 3, w, r.smallHeight);
    r.lastUnit = r.counts.translated(0, r.smallHeight);
    if (tile_.takesIds) {
        // Without a note, the id line takes the note's place and the words its own.
        const int lineHeight = r.smallHeight + 6;  // the button's
        int idBottom = bottom;
        if (!tile_.idNote.empty()) {
            r.note = QRect(Margin, bottom - r.smallHeight, w, r.smallHeight);
            idBottom = r.note.top() - 1;
        }
        r.idLine = QRect(Margin, idBottom - lineHeight, w, lineHeight);
        const int buttonWidth =
            std::min(w, sm.horizontalAdvance(againButton_->text()) + 14);
        r.button = QRect(Margin + w - buttonWidth, r.idLine.top(), buttonWidth, lineHeight);
        bottom = r.idLine.top() - 2;
    }
    r.words = QRect(Margin, y, w, std::max(fm.height(), bottom - y));
    return r;
}

StationTile::StationTile(QWidget* parent, const QString& idCaption, const QString& flashAgain,
                         const QString& nextScan)
    : QWidget(parent), idCaption_(idCaption), nextScan_(nextScan) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    idField_ = new QLineEdit(this);
    idField_->setObjectName(QStringLiteral("UnitIdField"));
    idField_->setPlaceholderText(idCaption);
    idField_->hide();
    againButton_ = new QPushButton(flashAgain, this);
    againButton_->setObjectName(QStringLiteral("FlashAgainButton"));
    againButton_->setFont(SmallOf(font()));
    againButton_->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{idField_, againButton_})
        w->installEventFilter(this);
    connect(idField_, &QLineEdit::returnPressed, this,
            [this] { emit IdEntered(idField_->text()); });
    connect(againButton_, &QPushButton::clicked, this, [this] { emit FlashAgainClicked(); });
}

int StationTile::HeightFor(bool takesIds) {
    if (!takesIds) return PlainHeight;
    const QFont base = QApplication::font();
    const QFontMetrics bm(BigOf(base)), sm(SmallOf(base)), fm(base);
    // As the rows go: the words on one line beside a note, on two without one.
    const int words = std::max(fm.height(), fm.lineSpacing() + fm.height() - sm.height() - 1);
    const int rows = std::max(bm.height(), fm.height() + 6) + sm.height() + 2 + words + 2 +
                     sm.height() + 6 + 1 + sm.height() + 4 + fm.height() + 2 + 3 +
                     2 * sm.height();
    return std::max(PlainHeight, rows + 2 * Margin);
}

QSize StationTile::sizeHint() const { return {170, HeightFor(tile_.takesIds)}; }
QSize StationTile::minimumSizeHint() const { return {150, HeightFor(tile_.takesIds) - 6}; }

void StationTile::Show(const TileView& tile) {
    const bool spoken = tile.AccessibleName() != tile_.AccessibleName() ||
                        tile.AccessibleDescription() != tile_.AccessibleDescription();
    const bool placed = tile.takesIds != tile_.takesIds || tile.label != tile_.label ||
                        tile.confirmAsked != tile_.confirmAsked ||
                        tile.idNote.empty() != tile_.idNote.empty();
    const bool idsSaid = tile.label != tile_.label || tile.boundId != tile_.boundId ||
                         tile.idNote != tile_.idNote || tile.nextScan != tile_.nextScan;
    tile_ = tile;
    if (spoken) {
        setAccessibleName(Q(tile_.AccessibleName()));
        setAccessibleDescription(Q(tile_.AccessibleDescription()));
        setToolTip(Q(tile_.AccessibleName() + "\n" + tile_.AccessibleDescription()));
    }
    if (tile_.takesIds && idsSaid) {
        // The field says whose it is, and what its bay holds, to a screen reader.
        QString said = Q(tile_.boundId);
        if (tile_.nextScan) said += QStringLiteral(" ") + nextScan_;
        if (!tile_.idNote.empty()) said += QStringLiteral("; ") + Q(tile_.idNote);
        idField_->setAccessibleName(idCaption_ + QStringLiteral(", ") + Q(tile_.label));
        idField_->setAccessibleDescription(said);
        idField_->setToolTip(said);
        againButton_->setAccessibleDescription(Q(tile_.idNote));
        againButton_->setToolTip(Q(tile_.idNote));
    }
    // Ids go to a running station only: not before Start, nor after it has ended.
    idField_->setEnabled(tile_.state != TileState::Idle && tile_.state != TileState::Stopped);
    idField_->setVisible(tile_.takesIds);
    againButton_->setVisible(tile_.takesIds && tile_.confirmAsked);
    if (placed) PlaceControls();
    update();
}

void StationTile::PlaceControls() {
    if (!tile_.takesIds) return;
    const Rows r = RowsNow();
    idField_->setGeometry(r.field);
    againButton_->setGeometry(r.button);
}

void StationTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceControls();
}

void StationTile::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    const TileColour c = ColourOf(tile_.state);
    p.fillRect(rect(), QColor(c.red, c.green, c.blue));
    // The frame is thick while the tile or its id field or button has the keyboard.
    const QWidget* focused = QApplication::focusWidget();
    const bool mine = focused && (focused == this || isAncestorOf(focused));
    p.setPen(mine ? QPen(Qt::black, 3) : QPen(QColor(90, 90, 90), 1));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
    p.setPen(Qt::black);

    const Rows r = RowsNow();
    const QFont big = BigOf(font());
    p.setFont(big);
    p.drawText(r.label, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(big).elidedText(Q(tile_.label), Qt::ElideRight, r.label.width()));

    const QFont small = SmallOf(font());
    p.setFont(small);
    const QFontMetrics sm(small);
    p.drawText(r.port, Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(Q(tile_.port), Qt::ElideMiddle, r.width));

    // The words take what the rest leaves, wrapped.
    p.setFont(font());
    DrawWrapped(p, r.words, Q(tile_.words));

    if (tile_.takesIds) {
        // The bound id in bold, and the mark of the bay the next scan goes to; the button,
        // when shown, takes the line's right end.
        QFont bold = small;
        bold.setBold(true);
        p.setFont(bold);
        const QFontMetrics bm(bold);
        const int room = r.width - (tile_.confirmAsked ? r.button.width() + 4 : 0);
        // The bay the next scan goes to has no id bound: short of room, its mark alone.
        QString line = Q(tile_.boundId);
        if (tile_.nextScan) {
            const QString both = line + QStringLiteral("  ") + nextScan_;
            line = bm.horizontalAdvance(both) <= room ? both : nextScan_;
        }
        p.drawText(QRect(r.idLine.left(), r.idLine.top(), room, r.idLine.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, bm.elidedText(line, Qt::ElideRight, room));
        p.setFont(small);
        if (!tile_.idNote.empty())
            p.drawText(r.note, Qt::AlignLeft | Qt::AlignVCenter,
                       sm.elidedText(Q(tile_.idNote), Qt::ElideRight, r.width));
    }

    // The gauge: black on white, the whole percent centred, as the single-port window's.
    const QRect& gauge = r.gauge;
    p.fillRect(gauge, Qt::white);
    const int filled = tile_.gauge.FilledWidth(gauge.width());
    p.fillRect(QRect(gauge.left(), gauge.top(), filled, gauge.height()), Qt::black);
    p.setPen(Qt::gray);
    p.drawRect(gauge.adjusted(0, 0, -1, -1));
    p.setClipRect(QRect(gauge.left(), gauge.top(), filled, gauge.height()));
    p.setPen(Qt::white);
    p.drawText(gauge, Qt::AlignCenter, Q(tile_.gauge.PercentText()));
    p.setClipRect(QRect(gauge.left() + filled, gauge.top(), gauge.width() - filled, gauge.height()));
    p.setPen(Qt::black);
    p.drawText(gauge, Qt::AlignCenter, Q(tile_.gauge.PercentText()));
    p.setClipping(false);

    p.setFont(small);
    p.drawText(r.counts, Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(Q(tile_.counts), Qt::ElideRight, r.width));
    p.drawText(r.lastUnit, Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(Q(tile_.lastUnit), Qt::ElideRight, r.width));
}

bool StationTile::eventFilter(QObject* watched, QEvent* event) {
    // The id field or the button with the keyboard selects the tile, as the tile itself does.
    if (event->type() == QEvent::FocusIn) {
        update();
        emit Selected();
    } else if (event->type() == QEvent::FocusOut) {
        update();
    }
    if (EnterPressedButton(watched, event)) return true;
    return QWidget::eventFilter(watched, event);
}

void StationTile::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    emit Selected();
}

void StationTile::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void StationTile::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

}  // namespace ctflash
