// The queue inside the whole program: what a restart shows and the add button.
#include "app/form1.h"
#include "app/formopzioni.h"
#include "common/statoprocesso.h"
#include "common_ui/finestre.h"
#include "queue/database.h"
#include "queue/ui/formadd.h"
#include "queue/ui/formdettagli.h"
#include "queue/ui/listecoda.h"
#include "queue/ui/vistacoda.h"
#include "support/app_fixture.h"
#include "support/qt_print.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace tarvolin;
using namespace tarvolin::app;
using namespace tarvolin::test;

namespace {

// The helpers work on the program-wide list of open add dialogs.
class CodaApp : public AppFixture {
protected:
    // This returns the newest dialog, or null when the list is empty or the last entry is not an
    // add dialog.
    queue::TForm_Add* ultimoDialogo() {
        return FinestreAggiungi().isEmpty()
                   ? nullptr
                   : qobject_cast<queue::TForm_Add*>(FinestreAggiungi().last().data());
    }
    void chiudiDialoghi() {
        // The list is taken and left empty for later checks. Entries whose widget is already gone
        // hold null, and deleting null does nothing.
        const QList<QPointer<QWidget>> aperte = std::exchange(FinestreAggiungi(), {});
        for (const QPointer<QWidget>& w : aperte)
            delete w.data();
    }
};

// Three runs in a row over the same installed files; each block ends with drop() so the next
// start() reads what was saved.
TEST_F(CodaApp, AddedLinksAndHiddenRowsSurviveARestart) {
    {
        Applicazione& app = start();
        // The clipboard seeds the dialog's link box, and the upper-case scheme must come through
        // unchanged.
        QGuiApplication::clipboard()->setText("HTTP://h/uno.rar\nhttp://h/due.rar");
        app.Opzioni().AutoExtract->setChecked(true);
        app.Form1().BtAdd->click();
        queue::TForm_Add* d = ultimoDialogo();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->ListaLink->toPlainText(), "HTTP://h/uno.rar\nhttp://h/due.rar");
        // The dialog starts with the auto-extract choice from the options.
        EXPECT_TRUE(d->AutoExtract->isChecked());
        d->AggiungiBtClick();
        EXPECT_EQ(app.Form1().Lista->NumeroRighe(), 2);
        EXPECT_EQ(app.Form1().PageControl1->tabText(0), "Download in coda/attivi (2)");
        // The row is marked completed straight in the database, so the next start must sort it
        // into the completed list.
        app.Form1().Db()->Execute(
            "UPDATE table_download SET completato = '1', nomefile = 'uno.rar' "
            "WHERE link = 'HTTP://h/uno.rar'");
        drop();
    }
    {
        Applicazione& app = start();
        EXPECT_EQ(app.Form1().Lista->NumeroRighe(), 1);
        ASSERT_EQ(app.Form1().ListaCompletati->NumeroRighe(), 1);
        EXPECT_EQ(app.Form1().ListaCompletati->Riga(0)->text(0), "uno.rar");
        // Hiding everything from the completed list must also persist, so the third run shows
        // zero.
        app.Form1()
            .Code->PopupCompletati->findChild<QAction*>("Nascondituttidallalista1")
            ->trigger();
        drop();
    }
    Applicazione& app = start();
    EXPECT_EQ(app.Form1().ListaCompletati->NumeroRighe(), 0);
    EXPECT_EQ(app.Form1().PageControl1->tabText(2), "Trasferimenti completati (0)");
}

TEST_F(CodaApp, ClosingTheProgramDestroysEveryOpenAddDialog) {
    Applicazione& app = start();
    QList<QPointer<QWidget>> dialoghi;
    for (int i = 0; i < 3; ++i) {
        app.Form1().BtAdd->click();
        dialoghi << ultimoDialogo();
    }
    ASSERT_EQ(FinestreAggiungi().size(), 3);
    // Ending the run must destroy all three open dialogs, which the QPointers then show as null.
    drop();
    for (const QPointer<QWidget>& d : dialoghi)
        EXPECT_TRUE(d.isNull());
}

TEST_F(CodaApp, AddButtonRefusesAFullQueueAndIgnoresNonLinkClipboard) {
    Applicazione& app = start();
    QString molti;
    // 501 queued links make the add button refuse with the full-queue message and open no dialog.
    for (int i = 0; i < 501; ++i)
        molti += QString("http://h/%1\n").arg(i);
    app.Form1().Code->AggiungiListaLink(molti, {}, {}, {}, false);
    ASSERT_EQ(app.Form1().Lista->NumeroRighe(), 501);
    app.Form1().BtAdd->click();
    ASSERT_EQ(boxes_->shown().size(), 1);
    EXPECT_EQ(boxes_->shown().first().testo, queue::MessaggioCodaPiena());
    EXPECT_EQ(boxes_->shown().first().didascalia, "Errore di protezione");
    EXPECT_EQ(ultimoDialogo(), nullptr);

    // With one row removed (500 left), the dialog opens again.
    app.Form1().Lista->RimuoviRiga(app.Form1().Lista->Riga(0));
    // Clipboard text that holds no link leaves the link box empty.
    QGuiApplication::clipboard()->setText("note della spesa");
    app.Form1().BtAdd->click();
    ASSERT_NE(ultimoDialogo(), nullptr);
    EXPECT_TRUE(ultimoDialogo()->ListaLink->toPlainText().isEmpty());
    // In this run auto-extract was never set in the options, so the dialog starts unchecked.
    EXPECT_FALSE(ultimoDialogo()->AutoExtract->isChecked());
    chiudiDialoghi();
}

TEST_F(CodaApp, DoubleClickOnAQueuedRowOpensItsEditorOnce) {
    Applicazione& app = start();
    waitForMainWindow();
    // The row is queued in group "G", which the editor must show.
    app.Form1().Code->AggiungiListaLink("http://h/a.rar", {}, {}, "G", false);
    queue::VistaCoda* lista = app.Form1().Lista;
    const QPoint centro = lista->visualItemRect(lista->Riga(0)).center();
    // A first click selects the row, then two double-clicks follow. The second double-click must
    // bring back the same editor, not open another.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, centro);
    QTest::mouseDClick(lista->viewport(), Qt::LeftButton, {}, centro);
    QTest::mouseDClick(lista->viewport(), Qt::LeftButton, {}, centro);
    EXPECT_EQ(app.Form1().FinestreDettagli().Aperti(), 1);
    // Editors are looked up by the row's Id cell.
    queue::TForm_DettagliDownload* editor = app.Form1().FinestreDettagli().EditorePer(
        queue::VistaCoda::Cella(lista->Riga(0), queue::cella::Id));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->GruppoDownload->text(), "G");
}

} // namespace
