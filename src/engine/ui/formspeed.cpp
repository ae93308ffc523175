/*
 * Builds a small frameless, always-on-top window: a gradient band carrying the total speed, with
 * two strips below it for the running and queued counts. Every child label forwards its mouse
 * events through eventFilter to trascina, so a drag started anywhere moves the whole window.
 * trascina asks the window system to move the window first, and only tracks the pointer by hand
 * when that request fails. Closing the window is refused unless the process state allows closing
 * without confirmation. The owner keeps the texts and the opacity current through the Imposta
 * methods.
 */
#include "formspeed.h"

#include "common/statoprocesso.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

namespace tarvolin::engine {

namespace {

// The window is 160 by 89 pixels. The band fills its top 52 pixels, and each strip is 19 high: the
// running strip starts at y 52, and the queue strip at 89 − 19 = 70, ending at the bottom edge.
constexpr int kLarghezza = 160;
constexpr int kAltezza = 89;
constexpr int kBanda = 52;
constexpr int kPannello = 19;

// A vertical gradient, light at the top and bluer at the bottom, sized to the band.
QPixmap sfondo() {
    QPixmap pixmap(kLarghezza, kBanda);
    QPainter painter(&pixmap);
    QLinearGradient gradiente(0, 0, 0, kBanda);
    gradiente.setColorAt(0, QColor(250, 252, 253));
    gradiente.setColorAt(1, QColor(214, 232, 242));
    painter.fillRect(pixmap.rect(), gradiente);
    return pixmap;
}

} // namespace

TForm_Speed::TForm_Speed(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TForm_Speed"));
    setWindowTitle(QStringLiteral("Tarvolin"));
    setFixedSize(kLarghezza, kAltezza);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kLarghezza, kBanda);
    Image1->setPixmap(sfondo());
    // As a child of Image1, the speed label paints over the gradient; it is right-aligned with a
    // 6-pixel right margin.
    LabelSpeed = new QLabel(QStringLiteral("0 KB/s"), Image1);
    LabelSpeed->setObjectName(QStringLiteral("LabelSpeed"));
    LabelSpeed->setGeometry(4, 0, kLarghezza - 10, kBanda);
    LabelSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    font.setPixelSize(24);
    LabelSpeed->setFont(font);
    LabelSpeed->setStyleSheet(QStringLiteral("color: rgb(59, 59, 59);"));

    PanelInDownload = pannello("PanelInDownload", QStringLiteral(" In download : 0"), kBanda);
    PanelInCoda = pannello("PanelInCoda", QStringLiteral(" In coda : 0"), kAltezza - kPannello);
    // The labels would otherwise receive the clicks themselves; the filter sends them to trascina.
    for (QWidget* parte :
         {static_cast<QWidget*>(Image1), static_cast<QWidget*>(LabelSpeed),
          static_cast<QWidget*>(PanelInDownload), static_cast<QWidget*>(PanelInCoda)})
        parte->installEventFilter(this);
}

QLabel* TForm_Speed::pannello(const char* nome, const QString& testo, int y) {
    auto* p = new QLabel(testo, this);
    p->setObjectName(QString::fromLatin1(nome));
    p->setGeometry(0, y, kLarghezza, kPannello);
    p->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    p->setAutoFillBackground(true);
    QPalette palette = p->palette();
    palette.setColor(QPalette::Window, QColor(227, 243, 249));
    palette.setColor(QPalette::WindowText, Qt::black); // readable on a dark desktop too
    p->setPalette(palette);
    return p;
}

void TForm_Speed::ImpostaTrasparenza(int alpha) {
    // Alpha runs from 0 to 255; for example, 204 gives an opacity of 0.8.
    setWindowOpacity(alpha / 255.0);
}

void TForm_Speed::ImpostaInDownload(qsizetype righe) {
    PanelInDownload->setText(QStringLiteral(" In download : ") + QString::number(righe));
}

void TForm_Speed::ImpostaInCoda(qsizetype righe) {
    PanelInCoda->setText(QStringLiteral(" In coda : ") + QString::number(righe));
}

void TForm_Speed::closeEvent(QCloseEvent* event) {
    if (Processo().ChiudiSenzaConferma)
        event->accept();
    else
        event->ignore();
}

// Returns true when it has consumed the event. The offset is kept so the window does not jump:
// with the pointer at (500,300) and the window at (450,280), presa_ is (50,20), and a move to
// (600,350) puts the window at (550,330).
bool TForm_Speed::trascina(const QMouseEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        if (event.button() != Qt::LeftButton)
            return false;
        // The window manager moves the window where it can; elsewhere the window follows the
        // pointer itself.
        if (windowHandle() != nullptr && windowHandle()->startSystemMove())
            return true;
        // This point is reached only when the system move is unavailable; after a successful
        // system move trascinando_ stays false, so later moves and releases pass through
        // untouched.
        trascinando_ = true;
        presa_ = event.globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    case QEvent::MouseMove:
        if (!trascinando_ || !(event.buttons() & Qt::LeftButton))
            return false;
        move(event.globalPosition().toPoint() - presa_);
        return true;
    case QEvent::MouseButtonRelease:
        if (!trascinando_)
            return false;
        trascinando_ = false;
        return true;
    default:
        return false;
    }
}

bool TForm_Speed::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // Events that trascina does not consume continue to the base filter.
        if (trascina(static_cast<const QMouseEvent&>(*event)))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Unconsumed events fall through to the base handler.
void TForm_Speed::mousePressEvent(QMouseEvent* event) {
    if (!trascina(*event))
        QWidget::mousePressEvent(event);
}

void TForm_Speed::mouseMoveEvent(QMouseEvent* event) {
    if (!trascina(*event))
        QWidget::mouseMoveEvent(event);
}

void TForm_Speed::mouseReleaseEvent(QMouseEvent* event) {
    if (!trascina(*event))
        QWidget::mouseReleaseEvent(event);
}

} // namespace tarvolin::engine
