/*
 * Draws a download progress bar with a "caption NN.N%" text. It uses the widget's style when there
 * is one, and otherwise a plain drawing with a rounded track. DelegatoProgresso applies the bar to
 * a single view column: it asks a callback for the index's fraction, and paints an ordinary cell
 * when there is none. When there is a fraction, it first draws the item's background, so selection
 * still shows, and then draws the bar on top. DisegnaProgresso saves and restores the painter, so
 * the font and pen set inside do not leak to the view.
 */
#include "progresso.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <algorithm>
#include <cmath>

namespace tarvolin::engine {

namespace {

constexpr int kAltezzaTesto = 13;
// A thousand steps give 0.1% resolution, matching the single decimal in the text.
constexpr int kPassi = 1000;

QFont fontTesto(const QFont& font) {
    QFont copia(font);
    copia.setPixelSize(kAltezzaTesto);
    return copia;
}

void disegnaConStile(QPainter& painter, const QRect& r, float frazione, const QString& testo,
                     const QFont& font, const QStyle& stile) {
    QStyleOptionProgressBar opt;
    opt.rect = r;
    opt.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    opt.direction = Qt::LeftToRight;
    opt.palette = QGuiApplication::palette();
    opt.fontMetrics = QFontMetrics(font);
    opt.minimum = 0;
    opt.maximum = kPassi;
    // For example, 0.4567 gives 456 steps; 1.2 gives 1200, which is clamped to 1000.
    opt.progress = std::clamp(static_cast<int>(frazione * kPassi), 0, kPassi);
    opt.text = testo;
    opt.textVisible = true;
    opt.textAlignment = Qt::AlignCenter;
    painter.setFont(font);
    stile.drawControl(QStyle::CE_ProgressBar, &opt, &painter);
}

void barraArrotondata(QPainter& painter, int sinistra, int alto, int destra, int basso,
                      const QColor& colore) {
    // A zero or negative width or height draws nothing, as with a fraction of 0.
    if (destra <= sinistra || basso <= alto)
        return;
    painter.setBrush(colore);
    painter.drawRoundedRect(QRectF(sinistra, alto, destra - sinistra, basso - alto), 1.5, 1.5);
}

// The bar without a style: a light track, the filled part with a square leading edge.
void disegnaSemplice(QPainter& painter, const QRect& r, float frazione, const QString& testo,
                     const QFont& font) {
    // The track is inset 4 pixels from the top and bottom of the cell.
    const int sinistra = r.x(), alto = r.y() + 4;
    int destra = r.x() + r.width() + 1;
    const int basso = r.y() + r.height() + 1 - 4;
    painter.setPen(Qt::NoPen);
    barraArrotondata(painter, sinistra, alto, destra, basso, QColor(235, 235, 235));
    // The fill width is truncated: on a 101-pixel track, 0.5 gives 50 pixels.
    destra = sinistra + static_cast<int>(std::trunc(frazione * float(destra - sinistra)));
    const QColor blu(132, 193, 255);
    barraArrotondata(painter, sinistra, alto, destra, basso, blu);
    // The fill's last 3 pixels are painted square over its rounded corners, but only when the fill
    // is wider than 3 pixels.
    if (sinistra + 3 < destra && basso > alto)
        painter.fillRect(QRect(destra - 3, alto, 3, basso - alto), blu);

    painter.setFont(font);
    painter.setPen(QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    const QString visibile = QFontMetrics(font).elidedText(testo, Qt::ElideRight, r.width());
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, visibile);
}

} // namespace

QString TestoProgresso(const QString& didascalia, float frazione) {
    // For example, ("Downloading", 0.4567) gives "Downloading 45.7%".
    return didascalia + QLatin1Char(' ') + QString::number(double(frazione) * 100, 'f', 1) +
           QLatin1Char('%');
}

void DisegnaProgresso(QPainter& painter, const QRect& bordi, float frazione,
                      const QString& didascalia, const QFont& font, const QStyle* stile) {
    const QRect r = bordi.adjusted(1, 1, -1, -1);
    const QString testo = TestoProgresso(didascalia, frazione);
    painter.save();
    if (stile != nullptr)
        disegnaConStile(painter, r, frazione, testo, fontTesto(font), *stile);
    else
        disegnaSemplice(painter, r, frazione, testo, fontTesto(font));
    painter.restore();
}

DelegatoProgresso::DelegatoProgresso(int colonna, Frazione frazione, QObject* parent)
    : QStyledItemDelegate(parent), colonna_(colonna), frazione_(std::move(frazione)) {}

void DelegatoProgresso::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const std::optional<float> frazione =
        index.column() == colonna_ && frazione_ ? frazione_(index) : std::nullopt;
    if (!frazione) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QStyle* stile = option.widget != nullptr ? option.widget->style() : QApplication::style();
    // The row's selection still shows behind the bar.
    QStyleOptionViewItem sfondo(option);
    initStyleOption(&sfondo, index);
    // Text and icon are cleared so that only the background and selection are drawn under the bar.
    sfondo.text.clear();
    sfondo.icon = QIcon();
    stile->drawControl(QStyle::CE_ItemViewItem, &sfondo, painter, option.widget);
    DisegnaProgresso(*painter, option.rect, *frazione, QStringLiteral("Downloading"), option.font,
                     stile);
}

} // namespace tarvolin::engine
