// Support tickets, searches and notes, driven through the real windows and a local service
// server.
#include "app/form1.h"
#include "app/formopzioni.h"
#include "auxiliary/formmemo.h"
#include "common/clock.h"
#include "common/statoprocesso.h"
#include "common_ui/finestre.h"
#include "common_ui/modellorighe.h"
#include "queue/database.h"
#include "queue/ui/formadd.h"
#include "search/gestionericerca.h"
#include "search/risultati.h"
#include "service/dispatcher.h"
#include "service/record.h"
#include "service/sessione.h"
#include "support/app_fixture.h"
#include "support/fake_service_server.h"
#include "support/qt_print.h"
#include "tickets/formticket.h"
#include "tickets/formticketlist.h"
#include "tickets/gestioneticket.h"
#include "tickets/recordticket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <optional>

using namespace tarvolin;
using namespace tarvolin::app;
using namespace tarvolin::test;

namespace {

// The fake service server is optional, so only tests that call connetti() start one.
class FinestreServizio : public AppFixture {
protected:
    // The program logged in to a local service server, with the code "COD-1".
    TForm1& connetti() {
        server_.emplace();
        // The server answers the login frame with "OK", which ends the program's wait for login.
        server_->onFrame("#0666", [](const FrameRicevuto&) {
            return FakeServiceServer::Reply{{"#0666", "OK"}};
        });
        TForm1& f = start().Form1();
        f.CodiceIdentificativo = "COD-1";
        f.Servizio->ImpostaServer("127.0.0.1", server_->port());
        // Until login finishes, the program does not count as connected for the frames sent later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Processo().LoginInAttesa; }, 10000));
        return f;
    }

    // arriva scans everything the server has received so far and polls for up to 5 seconds for a
    // frame with both the code and the payload.
    bool arriva(const QByteArray& code, const QByteArray& payload) {
        return QTest::qWaitFor(
            [&] {
                for (const FrameRicevuto& frame : server_->frames()) {
                    if (frame.code == code && frame.payload == payload)
                        return true;
                }
                return false;
            },
            5000);
    }

    QString ultimoAvviso() const {
        return boxes_->shown().isEmpty() ? QString() : boxes_->shown().last().testo;
    }

    std::optional<FakeServiceServer> server_;
};

// colore reads the foreground of the first formatted range on the given line, or an invalid QColor
// when that line has no formats.
QColor colore(const QPlainTextEdit* vista, int riga) {
    const auto formati = vista->document()->findBlockByNumber(riga).layout()->formats();
    return formati.isEmpty() ? QColor() : formati.first().format.foreground().color();
}

// With exactly one row the stored text is returned; otherwise the row count comes back as text, so
// a missing or duplicated row fails the comparison visibly.
QString memoSalvato(queue::Database& db) {
    const queue::RowSet righe = db.Query("SELECT testo FROM table_memo");
    return righe.RowCount() == 1 ? righe.Value(0, "testo")
                                 : QString("%1 rows").arg(righe.RowCount());
}

TEST_F(FinestreServizio, TicketsFromTheListToTheConversation) {
    TForm1& f = connetti();
    tickets::GestioneTicket& tickets = f.Ticket();
    tickets::TForm_TicketList& lista = tickets.Lista();
    // The ticket button stays disabled until the ticket list reply arrives.
    f.BtTicket->click();
    EXPECT_FALSE(f.BtTicket->isEnabled());
    ASSERT_TRUE(arriva("#0210", "COD-1"));
    // Records end with "{|end|}" and fields are split by "|||". T1 has no sixth field and shows as
    // open; T2 carries "1" there.
    server_->send("#0210", "T1|||a|||b|||Senza marcatore|||2021-03-04 05:06:07|||{|end|}"
                           "T2|||a|||b|||Chiuso|||2021-01-01 00:00:00|||1|||{|end|}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lista.isVisible(); }, 5000));
    EXPECT_TRUE(f.BtTicket->isEnabled());
    ASSERT_EQ(lista.Righe->rowCount(), 2);
    EXPECT_EQ(lista.Righe->Cella(0, tickets::colonna::Status), "Aperto");

    // An open ticket (T1) blocks a new one.
    lista.BtNuovoTicket->click();
    EXPECT_EQ(ultimoAvviso(), "Non puoi aprire un nuovo ticket se ne hai uno ancora aperto!");
    EXPECT_TRUE(tickets.FinestreTicket.isEmpty());

    // Selecting row 0 (T1) gives the reply button a ticket to fetch.
    lista.ListaTicket->selectionModel()->select(
        lista.Righe->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    lista.BtRispondiTicket->click();
    EXPECT_FALSE(lista.BtRispondiTicket->isEnabled());
    ASSERT_TRUE(arriva("#0202", "T1|COD-1"));
    // The header fields are split by single pipes, and each message after them by "|||". Dates are
    // reformatted, so "2021-03-04 05:06:07" becomes "04/03/2021 05.06.07", and messages from
    // anyone but ADMIN are shown as TU.
    server_->send("#0202", "T1|me@x.it|Titolo|ADMIN|||ciao|||2021-03-04 05:06:07|||{|end|}"
                           "mario|||grazie|||2021-03-04 05:07:00|||{|end|}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tickets.Finestra("T1") != nullptr; }, 5000));
    tickets::TForm_Ticket* t1 = tickets.Finestra("T1");
    EXPECT_TRUE(t1->isVisible());
    EXPECT_TRUE(lista.BtRispondiTicket->isEnabled());
    EXPECT_TRUE(t1->TitoloTxt->isReadOnly());
    EXPECT_EQ(t1->EmailTxt->text(), "me@x.it");
    EXPECT_EQ(t1->TestoTicket->toPlainText(),
              "04/03/2021 05.06.07 - ADMIN > ciao\n04/03/2021 05.07.00 - TU > grazie");
    // ADMIN lines are drawn black and the user's own lines blue.
    EXPECT_EQ(colore(t1->TestoTicket, 0), QColor(Qt::black));
    EXPECT_EQ(colore(t1->TestoTicket, 1), QColor(Qt::blue));

    // A second conversation reply for T1 refills the open window instead of opening another.
    f.Messaggi->OnRead("#0202T1|me@x.it|Titolo|ADMIN|||di nuovo|||2021-03-04 05:06:07|||{|end|}");
    EXPECT_EQ(tickets.FinestreTicket.size(), 1);
    EXPECT_EQ(t1->TestoTicket->toPlainText(), "04/03/2021 05.06.07 - ADMIN > di nuovo");

    // A live message is stamped with the current time, and its text keeps the pipe found after the
    // second field.
    f.Messaggi->OnRead("#0201T1|mario|a|b");
    EXPECT_TRUE(QRegularExpression(R"(^\d\d/\d\d/\d{4} \d\d\.\d\d\.\d\d - TU > a\|b$)")
                    .match(t1->TestoTicket->document()->lastBlock().text())
                    .hasMatch());
    EXPECT_EQ(colore(t1->TestoTicket, 1), QColor(Qt::blue));
    // Another ticket's message, while a ticket window is open: dropped, no blinking.
    f.Messaggi->OnRead("#0201T2|ADMIN|altro");
    // The message for T2 is dropped silently while T1's window is open.
    EXPECT_FALSE(f.TimerTicket->isActive());
    t1->close();
    // With no ticket window open, a message starts the blinking timer, and clicking the ticket
    // button stops it.
    f.Messaggi->OnRead("#0201T2|ADMIN|altro");
    EXPECT_TRUE(f.TimerTicket->isActive());
    f.BtTicket->click();
    EXPECT_FALSE(f.TimerTicket->isActive());
}

TEST_F(FinestreServizio, NewTicketAndTheSendRulesWithoutALink) {
    Applicazione& app = start();
    TForm1& f = app.Form1();
    f.CodiceIdentificativo = "COD-1";
    app.Opzioni().EmailCliente->setText("me@x.it");
    tickets::TForm_TicketList& lista = f.Ticket().Lista();
    // The only known ticket carries the closed marker, so a new ticket is allowed without a
    // connection.
    f.Messaggi->OnRead("#0210T9|||a|||b|||Vecchio|||2020-01-01 00:00:00|||1|||{|end|}");
    lista.BtNuovoTicket->click();
    // The second click must not open a second new-ticket window.
    lista.BtNuovoTicket->click();
    ASSERT_EQ(f.Ticket().FinestreTicket.size(), 1);
    tickets::TForm_Ticket* nuovo = f.Ticket().FinestreTicket.first();
    EXPECT_EQ(nuovo->IdTicket, "??");
    EXPECT_EQ(nuovo->VoucherTxt->text(), "COD-1");
    EXPECT_EQ(nuovo->EmailTxt->text(), "me@x.it");
    // A typed pipe is dropped from the title, since the pipe separates fields on the wire.
    QTest::keyClicks(nuovo->TitoloTxt, "a|b");
    EXPECT_EQ(nuovo->TitoloTxt->text(), "ab");

    struct Caso {
        const char *messaggio, *titolo, *email, *avviso;
    };
    // The checks run in order, message, title, email, then connection, and each case fails at the
    // first missing one.
    for (const Caso& c : {
             Caso{"", "", "", "Devi inserire un messaggio per poterlo inviare!"},
             Caso{"m", "", "", "Devi inserire un titolo per questo ticket!"},
             Caso{"m", "t", "", "Devi inserire una email per questo ticket!"},
             Caso{"m", "t", "e",
                  "Non sembra esserci una connessione attiva, prova tra qualche secondo!"},
         }) {
        nuovo->NuovoMessaggioTxt->setPlainText(c.messaggio);
        nuovo->TitoloTxt->setText(c.titolo);
        nuovo->EmailTxt->setText(c.email);
        // Return sends the message instead of adding a line.
        QTest::keyClick(nuovo->NuovoMessaggioTxt, Qt::Key_Return);
        EXPECT_EQ(ultimoAvviso(), c.avviso);
        EXPECT_TRUE(nuovo->BtInviaMessaggio->isEnabled());
        EXPECT_EQ(nuovo->NuovoMessaggioTxt->toPlainText(), c.messaggio); // Enter adds no line
    }
    // Each of the four cases shows exactly one warning.
    EXPECT_EQ(boxes_->shown().size(), 4);

    // Without a connection the search button only warns and opens no window.
    f.BtScibile->click();
    EXPECT_EQ(ultimoAvviso(), "Al momento non sembri connesso al server di Tarvolin, controlla "
                              "la connessione e riprova.");
    EXPECT_TRUE(f.Ricerche().FinestreRicerca.isEmpty());

    const QString programma = exeFolder() + "RemoteDesktop";
    WriteAll(programma, "#!/bin/sh\ntouch \"$0.avviato\"\n");
    QFile::setPermissions(programma, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    lista.BtAssistenzaRemota->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(programma + ".avviato"); }, 5000));
}

TEST_F(FinestreServizio, SentMessagesGoOutWholeAndTheButtonRests) {
    TForm1& f = connetti();
    // A conversation header with no messages still opens the T1 window.
    f.Messaggi->OnRead("#0202T1|me@x.it|Titolo|");
    tickets::TForm_Ticket* t1 = f.Ticket().Finestra("T1");
    ASSERT_NE(t1, nullptr);
    // The pipes inside the message go out as typed, and the server must see the whole text.
    t1->NuovoMessaggioTxt->setPlainText("serve | aiuto");
    QElapsedTimer attesa;
    attesa.start();
    // Sending clears the field and disables the send button at once.
    QTest::keyClick(t1->NuovoMessaggioTxt, Qt::Key_Return);
    EXPECT_FALSE(t1->BtInviaMessaggio->isEnabled());
    EXPECT_TRUE(t1->NuovoMessaggioTxt->toPlainText().isEmpty());
    ASSERT_TRUE(arriva("#0201", "T1|serve | aiuto"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t1->BtInviaMessaggio->isEnabled(); }, 5000));
    // The button rests for about 3 seconds of program time; the 9/10 allows for timer slack.
    EXPECT_GE(attesa.elapsed(), clock::Intervallo(3000) * 9 / 10);

    f.Ticket().Lista().BtNuovoTicket->click();
    tickets::TForm_Ticket* nuovo = f.Ticket().Finestra("??");
    ASSERT_NE(nuovo, nullptr);
    nuovo->TitoloTxt->setText("Titolo");
    nuovo->EmailTxt->setText("me@x.it");
    nuovo->NuovoMessaggioTxt->setPlainText("primo");
    nuovo->BtInviaMessaggio->click();
    // A new ticket goes out as id, code, email, title and message, separated by pipes.
    EXPECT_TRUE(arriva("#0201", "??|COD-1|me@x.it|Titolo|primo"));
    EXPECT_EQ(f.Ticket().Finestra("??"), nullptr);
}

TEST_F(FinestreServizio, EachSearchWindowGetsItsOwnResults) {
    TForm1& f = connetti();
    f.BtScibile->click();
    f.BtScibile->click();
    search::GestioneRicerca& ricerche = f.Ricerche();
    ASSERT_EQ(ricerche.FinestreRicerca.size(), 2);
    search::TForm_Ricerca& a = *ricerche.FinestreRicerca[0];
    search::TForm_Ricerca& b = *ricerche.FinestreRicerca[1];
    ASSERT_NE(a.IdRicerca, b.IdRicerca);
    // The ids are turned into bytes to compare with the payloads on the wire.
    const QByteArray idA = QByteArray::number(a.IdRicerca), idB = QByteArray::number(b.IdRicerca);

    // Return on an empty field sends nothing, so the button stays enabled.
    QTest::keyClick(a.CercaTxt, Qt::Key_Return);
    EXPECT_TRUE(a.BtCerca->isEnabled()); // nothing to look for
    QTest::keyClicks(a.CercaTxt, "film");
    QTest::keyClick(a.CercaTxt, Qt::Key_Return);
    b.CercaTxt->setText("altro");
    b.BtCerca->click();
    EXPECT_FALSE(a.BtCerca->isEnabled());
    EXPECT_EQ(a.Risultati->Riga(0), QStringList({"Ricerca in corso....attendere...", "", "", ""}));
    ASSERT_TRUE(arriva("#0777", idA + "|film"));
    ASSERT_TRUE(arriva("#0777", idB + "|altro"));

    // Result records end with "(|!|)". Fields are name, link, password, archive password, size in
    // bytes, and last check. Here 3221225472 bytes / 1048576 = 3072.00 MB, and the non-numeric "x"
    // shows as "0".
    server_->send("#0777", idB + "|B1|||l1||||||a1|||3221225472|||ieri(|!|)"
                                 "B2|||l2|||p2||||||x|||oggi(|!|)B3|||l3|||p3|||a3|||1|||mai(|!|)");
    // A "#0771" reply reaches window A only and shows the wait message there, leaving B's results
    // alone.
    server_->send("#0771", idA + "|");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return a.BtCerca->isEnabled() && b.BtCerca->isEnabled(); }, 5000));
    EXPECT_EQ(a.Risultati->Riga(0),
              QStringList({"Devi attendere 5 secondi per ogni ricerca!", "", "", ""}));
    ASSERT_EQ(b.Risultati->rowCount(), 3);
    // Sizes are shown in megabytes with two decimals.
    EXPECT_EQ(b.Risultati->Cella(0, search::colonna::Dimensione), "3072.00");
    EXPECT_EQ(b.Risultati->Cella(1, search::colonna::Dimensione), "0");

    // All three rows are selected, so all three links are added.
    b.ListaRisultati->selectAll();
    b.BtAggiungi->click();
    ASSERT_EQ(FinestreAggiungi().size(), 1);
    auto* dialogo = qobject_cast<queue::TForm_Add*>(FinestreAggiungi().first().data());
    ASSERT_NE(dialogo, nullptr);
    // The links are joined one per line with a trailing newline. The passwords come out as p2 and
    // a1, the first non-empty values in row order.
    EXPECT_EQ(dialogo->ListaLink->toPlainText(), "l1\nl2\nl3\n");
    EXPECT_EQ(dialogo->Password->text(), "p2");
    EXPECT_EQ(dialogo->PasswordArchivio->text(), "a1");
    EXPECT_TRUE(dialogo->isVisible());

    // An empty result list after the id gives the no-results row.
    f.Messaggi->OnRead(QString::fromLatin1("#0777" + idA + "|"));
    EXPECT_EQ(a.Risultati->Cella(0, 0), "Nessun risultato trovato :(");
    // The dialog goes with its search window; later replies find nobody.
    b.close();
    // Deletion from WA_DeleteOnClose is deferred, so posted deletions are flushed before the
    // window count is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ricerche.FinestreRicerca.size(), 1);
    EXPECT_TRUE(FinestreAggiungi().isEmpty());
    // A reply for a window that is gone must be ignored without a crash.
    f.Messaggi->OnRead(QString::fromLatin1("#0777" + idB + "|x(|!|)"));
}

TEST_F(FinestreServizio, HugeRepliesFillTheListsAndTheWindowsStayUsable) {
    TForm1& f = connetti();
    f.BtScibile->click();
    search::TForm_Ricerca& finestra = *f.Ricerche().FinestreRicerca.first();
    // The noise is 16 Mi characters of one control character, with 256 varied characters placed
    // every 4096 positions, ahead of the real records.
    QString rumore(16 * 1024 * 1024, QChar(u'\x02'));
    for (int i = 0; i < 256; ++i)
        rumore[i * 4096] = QChar(static_cast<char16_t>(i));
    // The replies carry more records than kMassimoRecord, and both lists must stop at exactly that
    // many.
    const qsizetype troppi = service::kMassimoRecord + 10;
    f.Messaggi->OnRead("#0777" + QString::number(finestra.IdRicerca) + '|' + rumore +
                       QString("n|||l|||p|||a|||1|||c(|!|)").repeated(troppi));
    f.Messaggi->OnRead("#0210" + rumore + QString("T|||a|||b|||t|||d|||{|end|}").repeated(troppi));
    EXPECT_EQ(finestra.Risultati->rowCount(), service::kMassimoRecord);
    EXPECT_EQ(f.Ticket().Lista().Righe->rowCount(), service::kMassimoRecord);
    QElapsedTimer disegno;
    disegno.start();
    finestra.ListaRisultati->scrollToBottom();
    finestra.repaint();
    f.Ticket().Lista().repaint();
    // Scrolling to the bottom and redrawing both windows must stay under 2 seconds even at the
    // cap.
    EXPECT_LT(disegno.elapsed(), 2000);
}

TEST_F(FinestreServizio, NotesAreStoredAsTypedAndSurviveTheEndOfTheRun) {
    TForm1& f = start().Form1();
    auxiliary::TForm_Memo& memo = f.FormMemo();
    f.BtMemo->click();
    EXPECT_TRUE(memo.isVisible());
    EXPECT_EQ(memo.Memo1->toPlainText(), "Inserisci qui le tue note sui download");
    // Quotes, an apostrophe, a question mark and blank lines must be stored exactly as typed.
    const QString testo = "Il file \"Film\" memo\n\nha la password \"x\" ' ?\n";
    memo.Memo1->setPlainText(testo);
    // Closing the notes window saves the text.
    memo.close();
    EXPECT_EQ(memoSalvato(*f.Db()), testo);
    // The field is cleared and the window reopened, so the text must be reloaded from the
    // database.
    memo.Memo1->clear();
    f.BtMemo->click();
    EXPECT_EQ(memo.Memo1->toPlainText(), testo);
    // Freshly loaded text does not count as modified.
    EXPECT_FALSE(memo.Modificato());

    // With the row deleted, saving empty text must still write one row holding "".
    f.Db()->Execute("DELETE FROM table_memo");
    memo.Memo1->setPlainText("");
    memo.BtSalvataggio->click();
    // The save button rests briefly after a save, then comes back.
    EXPECT_FALSE(memo.BtSalvataggio->isEnabled());
    EXPECT_EQ(memoSalvato(*f.Db()), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return memo.BtSalvataggio->isEnabled(); }, 5000));

    memo.Memo1->setPlainText("all'uscita");
    // The exit path saves unsaved notes, and the database file is read directly after the run has
    // ended.
    f.ChiudiTarvolin2Click();
    drop();
    queue::Database db(installedData() + "database.opt");
    EXPECT_EQ(memoSalvato(db), "all'uscita");
}

} // namespace
