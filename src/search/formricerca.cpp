/*
 * Builds a standalone window for one search: a text field and button send the query through the
 * service session, a read-only table shows the reply, and a second button hands the chosen links
 * to the queue's add dialog. Each query is prefixed with the window's numeric id. BtCercaClick
 * disables the search button and shows a waiting row. SviluppaRisultati or RicercaErrore must
 * follow each sent query, because they replace the rows and are the only code here that re-enables
 * the button. Closing destroys the window, and it first emits Chiusa with itself so holders of its
 * pointer can let go.
 */
#include "formricerca.h"

#include "common_ui/modellorighe.h"
#include "common_ui/nominato.h"
#include "queue/ui/formadd.h"
#include "search/risultati.h"
#include "service/sessione.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvolin::search {

// The window has no parent, and the session is held by reference, so the session must outlive
// every search window; the queue settings are moved in and kept for the add dialog.
TForm_Ricerca::TForm_Ricerca(int idRicerca, service::Sessione& servizio, Coda coda)
    : QWidget(nullptr, Qt::Window), IdRicerca(idRicerca), servizio_(servizio),
      coda_(std::move(coda)) {
    setObjectName(QStringLiteral("TForm_Ricerca"));
    // With this attribute, closing deletes the object, so any pointer kept elsewhere dangles
    // unless it is dropped on Chiusa.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tarvolin Fast Search"));
    resize(980, 520);
    creaControlli();
}

void TForm_Ricerca::creaControlli() {
    CercaTxt = named(new QLineEdit, "CercaTxt");
    BtCerca = named(new QPushButton(QStringLiteral("Cerca")), "BtCerca");
    connect(BtCerca, &QPushButton::clicked, this, &TForm_Ricerca::BtCercaClick);
    // Enter in the field clicks the button, so both ways of searching pass through BtCercaClick
    // and the same empty-query check.
    connect(CercaTxt, &QLineEdit::returnPressed, BtCerca, &QPushButton::click);

    const Qt::Alignment destra = Qt::AlignRight;
    // Six columns: name and link keep the default alignment and the other four are right-aligned.
    // The model is parented to this window, which owns it.
    Risultati = new ModelloRighe({{QStringLiteral("Nome del file")},
                                  {QStringLiteral("Link")},
                                  {QStringLiteral("Password"), destra},
                                  {QStringLiteral("Pass. Archivio"), destra},
                                  {QStringLiteral("Dimensione (MB)"), destra},
                                  {QStringLiteral("Ultimo controllo"), destra}},
                                 this);
    ListaRisultati = named(new QTableView, "ListaRisultati");
    ListaRisultati->setModel(Risultati);
    ListaRisultati->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListaRisultati->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListaRisultati->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListaRisultati->setShowGrid(true);
    ListaRisultati->setWordWrap(false);
    ListaRisultati->verticalHeader()->hide();
    ListaRisultati->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows get a fixed height of the font height plus 6 pixels, so a 14-pixel font gives 20-pixel
    // rows and no row is measured one by one, even for very long result lists.
    ListaRisultati->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* colonne = ListaRisultati->horizontalHeader();
    // The name column takes whatever width is left, and the loop below gives the other five
    // columns fixed pixel widths.
    colonne->setSectionResizeMode(colonna::Nome, QHeaderView::Stretch);
    for (const auto& [c, larghezza] :
         {std::pair{colonna::Link, 210}, std::pair{colonna::Password, 100},
          std::pair{colonna::PasswordArchivio, 100}, std::pair{colonna::Dimensione, 100},
          std::pair{colonna::Controllo, 150}})
        ListaRisultati->setColumnWidth(c, larghezza);

    BtAggiungi =
        named(new QPushButton(QStringLiteral("Aggiungi i link selezionati alla lista download")),
              "BtAggiungi");
    connect(BtAggiungi, &QPushButton::clicked, this, &TForm_Ricerca::BtAggiungiClick);

    auto* barra = new QHBoxLayout;
    barra->addWidget(named(new QLabel(QStringLiteral("Cosa stai cercando? ")), "LabelCerca"));
    barra->addWidget(CercaTxt, 1);
    barra->addWidget(BtCerca);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(barra);
    layout->addWidget(ListaRisultati, 1);
    layout->addWidget(BtAggiungi, 0, Qt::AlignRight);
}

void TForm_Ricerca::BtCercaClick() {
    const QString query = CercaTxt->text();
    // An empty query sends nothing and leaves the button enabled.
    if (query.isEmpty())
        return;
    BtCerca->setEnabled(false);
    // The waiting row replaces earlier results at once, so old links cannot be added while a new
    // reply is pending.
    Risultati->Sostituisci(RigaSegnaposto(QStringLiteral("Ricerca in corso....attendere...")));
    // The payload is the id, a pipe, then the query as typed, with no escaping. For example, id 3
    // and "film" give "3|film" under the code "#0777".
    servizio_.senddata(QStringLiteral("#0777"), QString::number(IdRicerca) + u'|' + query);
}

void TForm_Ricerca::SviluppaRisultati(QStringView records) {
    std::vector<QStringList> righe = LeggiRisultati(records);
    // An empty parse still leaves one explanatory row, so the table is never blank after a reply.
    if (righe.empty())
        righe = RigaSegnaposto(QStringLiteral("Nessun risultato trovato :("));
    Risultati->Sostituisci(std::move(righe));
    BtCerca->setEnabled(true);
}

void TForm_Ricerca::RicercaErrore(const QString& messaggio) {
    // The error text becomes the only row, and the button is enabled again so the user can retry.
    BtCerca->setEnabled(true);
    Risultati->Sostituisci(RigaSegnaposto(messaggio));
}

void TForm_Ricerca::BtAggiungiClick() {
    QList<int> selezionate;
    // Because selection works on whole rows, selectedRows yields one index for each selected row.
    for (const QModelIndex& indice : ListaRisultati->selectionModel()->selectedRows())
        selezionate.append(indice.row());
    // The rows are read from the model rather than from the view. With nothing selected, or no
    // link in the selected rows, no dialog opens.
    const LinkScelti scelti = RaccogliLink(*Risultati, std::move(selezionate));
    if (scelti.link.isEmpty())
        return;
    queue::TForm_Add* dialogo =
        queue::ApriAggiungi(coda_.code, coda_.autoExtractOpzioni, false, false, scelti.link, this);
    // The passwords are set after the dialog is created, so they overwrite whatever the dialog
    // filled in itself.
    dialogo->Password->setText(scelti.password);
    dialogo->PasswordArchivio->setText(scelti.passwordArchivio);
}

void TForm_Ricerca::closeEvent(QCloseEvent* event) {
    // The signal goes out before the base handling, while the window is still whole, and deletion
    // follows later from WA_DeleteOnClose.
    emit Chiusa(this);
    QWidget::closeEvent(event);
}

} // namespace tarvolin::search
