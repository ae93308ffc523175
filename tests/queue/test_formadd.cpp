// The add-links dialog over a real database: the order of its checks and what it queues.
#include "common/statoprocesso.h"
#include "common_ui/finestre.h"
#include "common_ui/messagebox.h"
#include "queue/database.h"
#include "queue/schema.h"
#include "queue/ui/formadd.h"
#include "queue/ui/listecoda.h"
#include "queue/ui/vistacoda.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

#include "support/qt_print.h"

using namespace tarvolin;
using namespace tarvolin::queue;

namespace {

// Fixture that builds, for each test, a fresh database file in a temporary directory, the three
// queue views in a tab widget and a recorder that answers message boxes instead of showing them.
// Members are built in declaration order, which the constructor relies on: dir_ must exist before
// db_ opens a file inside it, and schede_ before code_ is given its address.
class Aggiungi : public ::testing::Test {
protected:
    Aggiungi()
        : db_(dir_.filePath("database.opt")),
          code_(new VistaCoda(TipoLista::Coda), new VistaCoda(TipoLista::NonCompletati),
                new VistaCoda(TipoLista::Completati), &schede_) {
        // The tables are created before code_ receives the database, so table_download exists by
        // the time the lists can use it.
        CreaTabelle(db_);
        // The pending list goes in as tab 0, whose title QueuesNewLinksOnceAndClosesEmptied reads
        // back with its row count.
        schede_.addTab(code_.Lista(), "");
        schede_.addTab(code_.NonCompletati(), "");
        schede_.addTab(code_.Completati(), "");
        code_.ImpostaDatabase(&db_);
    }
    // std::exchange empties the registry of open add dialogs before anything is deleted. Deleting
    // a QPointer that is already null deletes nullptr and does nothing. This runs in the
    // destructor body, so every dialog is gone before members such as code_ and schede_ are
    // destroyed.
    ~Aggiungi() override {
        // Dialogs close themselves later; let them go before the lists do.
        const QList<QPointer<QWidget>> aperte = std::exchange(FinestreAggiungi(), {});
        for (const QPointer<QWidget>& w : aperte)
            delete w.data();
    }

    // The lambda reads autoExtractOpzioni_ each time it is called, so a test can change that
    // option between two dialogs, as MultiPartListGetsAnAutomaticGroupShownEmpty does. Passing
    // false as the third argument leaves the dialog without WindowStaysOnTopHint, unlike the true
    // passed in StandAloneDialogStaysAboveEveryWindow.
    TForm_Add* apri(const QString& testo) {
        return ApriAggiungi(
            code_, [this] { return autoExtractOpzioni_; }, false, true, testo);
    }
    // Ordered by id, so the list is in insertion order and tests can compare whole sequences,
    // repeated links included.
    QStringList linkInTabella() {
        QStringList out;
        const RowSet r = db_.Query("SELECT link FROM table_download ORDER BY id");
        for (int i = 0; i < r.RowCount(); ++i)
            out << r.Value(i, "link");
        return out;
    }
    // Returns an empty string when no box was shown, so a comparison fails cleanly instead of
    // calling last() on an empty list.
    QString ultimoMessaggio() {
        return boxes_.shown().isEmpty() ? QString() : boxes_.shown().last().testo;
    }

    QTemporaryDir dir_;
    Database db_;
    QTabWidget schede_;
    ListeCoda code_;
    bool autoExtractOpzioni_ = false;
    ScopedMessageBoxAnswerer boxes_;
};

// sendEvent delivers the buttonless move synchronously, so its effect is visible on the next line
// of the test without running the event loop.
void muovi(QWidget* w, const QPoint& pos) {
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Compared verbatim by several tests, so any change to the dialog's wording must be made here too.
const QString kNonConforme = "Sembra che uno o più link inseriti non siano conformi ad un url di "
                             "download, verifica che siano corretti.";

// The 600 links are more than the 510 that QueueLimitCountsDuplicatesToo shows being refused, yet
// the reply is the non-conformity warning, so the link check runs before the queue-size check.
TEST_F(Aggiungi, ChecksRunInTheirOrder) {
    QString troppe;
    for (int i = 0; i < 600; ++i)
        troppe += QString("http://h/%1\n").arg(i);
    TForm_Add* d = apri(troppe + "not a link\n");
    d->AggiungiBtClick();
    EXPECT_EQ(ultimoMessaggio(), kNonConforme);
    EXPECT_EQ(boxes_.shown().last().didascalia, "ATTENZIONE");

    // A filecrypt link mixed with other lines is refused even though a bad line follows it. The
    // expected text after the click shows the box was trimmed: the leading spaces and the final
    // newline are gone.
    d->ListaLink->setPlainText("  http://h/a\nhttp://filecrypt.cc/Container/X\nbad\n");
    d->AggiungiBtClick();
    EXPECT_EQ(ultimoMessaggio(),
              "I link filecrypt.cc vanno inseriti separatamente ed uno per volta "
              "al fine di scompattarli e mostrarne il contenuto!");
    EXPECT_EQ(d->ListaLink->toPlainText(), "http://h/a\nhttp://filecrypt.cc/Container/X\nbad");

    // The same two offending lines in the other order give the other message, so the first
    // offending line decides which check speaks.
    d->ListaLink->setPlainText("bad\nhttp://filecrypt.cc/Container/X\n");
    d->AggiungiBtClick();
    EXPECT_EQ(ultimoMessaggio(), kNonConforme);

    d->ListaLink->setPlainText("http://h/a\n\nhttp://h/b"); // a blank line is not a link
    d->AggiungiBtClick();
    EXPECT_EQ(ultimoMessaggio(), kNonConforme);
    // After every refusal above, nothing was written and the dialog stayed open for editing.
    EXPECT_TRUE(linkInTabella().isEmpty());
    EXPECT_TRUE(d->isVisible());
}

// The scheme and host are matched regardless of case, and the .co domain counts as well. The
// trimmed link is handed over through the CartellaLinkRichiesta signal with its original case. The
// button stays disabled while the extraction runs; no box is shown and nothing is queued.
TEST_F(Aggiungi, SingleLinkFolderIsHandedOverAndDisablesTheButton) {
    TForm_Add* d = apri("  HTTPS://www.FileCrypt.co/Container/ABC.html \n");
    QSignalSpy handed(d, &TForm_Add::CartellaLinkRichiesta);
    d->AggiungiBtClick();
    ASSERT_EQ(handed.count(), 1);
    EXPECT_EQ(handed.first().first().toString(), "HTTPS://www.FileCrypt.co/Container/ABC.html");
    EXPECT_EQ(d->AggiungiBt->text(), "Tentativo di estrazione di filecrypt, attendere...");
    EXPECT_FALSE(d->AggiungiBt->isEnabled());
    EXPECT_TRUE(boxes_.shown().isEmpty());
    EXPECT_TRUE(linkInTabella().isEmpty());
}

// 450 links are already pending and all 60 new ones duplicate them, yet the 510 together are
// refused: the limit counts the entered links, not only those that would actually be added.
TEST_F(Aggiungi, QueueLimitCountsDuplicatesToo) {
    QString pending;
    for (int i = 0; i < 450; ++i)
        pending += QString("http://h/%1\n").arg(i);
    // Fills the queue directly, without going through a dialog.
    code_.AggiungiListaLink(pending, {}, {}, {}, false);
    ASSERT_EQ(code_.Lista()->NumeroRighe(), 450);
    QString again;
    for (int i = 0; i < 60; ++i)
        again += QString("http://h/%1\n").arg(i);
    TForm_Add* d = apri(again);
    d->AggiungiBtClick();
    EXPECT_EQ(ultimoMessaggio(), MessaggioCodaPiena());
    EXPECT_EQ(boxes_.shown().last().didascalia, "Errore di protezione");
    EXPECT_EQ(code_.Lista()->NumeroRighe(), 450);
}

// The first seeded row is marked completed (last column '1') and the second is pending. The text
// repeats one link and also holds a link with a space and no scheme.
TEST_F(Aggiungi, QueuesNewLinksOnceAndClosesEmptied) {
    db_.Execute(
        "INSERT INTO table_download VALUES (NULL,'http://h/done.rar','','','0','','d','1','1')");
    db_.Execute(
        "INSERT INTO table_download VALUES (NULL,'http://h/pending.rar','','','0','','','','0')");
    TForm_Add* d =
        apri("www.h.com/a b.rar\nhttp://h/done.rar\nhttp://h/pending.rar\nwww.h.com/a b.rar\n");
    QPointer<TForm_Add> guard(d);
    d->Password->setText("p\"w");
    d->PasswordArchivio->setText("arch");
    d->NomeGruppo->setText("link");
    d->AggiungiBtClick();
    EXPECT_TRUE(boxes_.shown().isEmpty());
    EXPECT_EQ(linkInTabella(), QStringList({"http://h/done.rar", "http://h/pending.rar",
                                            "http://www.h.com/a%20b.rar", "http://h/done.rar"}));
    ASSERT_EQ(code_.Lista()->NumeroRighe(), 2);
    QTreeWidgetItem* r = code_.Lista()->Riga(0);
    // The row shows the link decoded, while the Link cell and the table keep the encoded form.
    EXPECT_EQ(r->text(0), "http://www.h.com/a b.rar");
    EXPECT_EQ(VistaCoda::Cella(r, cella::Link), "http://www.h.com/a%20b.rar");
    EXPECT_EQ(VistaCoda::Cella(r, cella::Password), "p\"w");
    EXPECT_EQ(VistaCoda::Cella(r, cella::Gruppo), "link");
    const RowSet row =
        db_.Query("SELECT * FROM table_download WHERE id = ?", {VistaCoda::Cella(r, cella::Id)});
    EXPECT_EQ(row.Value("passlink"), "p\"w");
    EXPECT_EQ(row.Value("passwordarchivio"), "arch");
    EXPECT_EQ(row.Value("gruppo"), "link");
    // "0" because autoExtractOpzioni_ is false, so the box starts unticked.
    EXPECT_EQ(row.Value("autoextract"), "0");
    EXPECT_EQ(row.Value("completato"), "0");
    EXPECT_EQ(schede_.tabText(0), "Download in coda/attivi (2)");
    // A dialog that queued everything closes by itself; once it is deleted, the QPointer becomes
    // null and it leaves the FinestreAggiungi registry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 2000)); // closed and gone
    EXPECT_TRUE(FinestreAggiungi().isEmpty());
}

// Each case breaks the database, clicks, then repairs it. The save must fail as a whole with one
// warning, keep the dialog and its fields, and succeed on a second click.
TEST_F(Aggiungi, LinksTheDatabaseCannotSaveStayInTheDialogForAnotherTry) {
    // Declared before casi, so the lambdas that capture it by reference never outlive it.
    std::optional<Database> altra; // another program holding the file
    const struct {
        const char* guasto;
        std::function<void()> guasta, ripara;
    } casi[] = {
        {"the file locked by another connection",
         [&] { altra.emplace(dir_.filePath("database.opt")).Execute("BEGIN EXCLUSIVE"); },
         [&] { altra.reset(); }},
        // A deferred foreign key is checked at commit only.
        {"the commit refused",
         [&] {
             db_.Execute("PRAGMA foreign_keys = ON");
             db_.Execute("CREATE TABLE padre (id INTEGER PRIMARY KEY)");
             db_.Execute("CREATE TABLE figlio (pid INTEGER REFERENCES padre(id) DEFERRABLE "
                         "INITIALLY DEFERRED)");
             db_.Execute("CREATE TRIGGER orfano AFTER INSERT ON table_download "
                         "BEGIN INSERT INTO figlio VALUES (12345); END");
         },
         [&] { db_.Execute("DROP TRIGGER orfano"); }},
    };
    const QString testo = "http://h/1\nhttp://h/2";
    for (const auto& c : casi) {
        SCOPED_TRACE(c.guasto);
        QPointer<TForm_Add> d = apri(testo);
        d->NomeGruppo->setText("G");
        c.guasta();
        // The count is taken before the click, so only boxes from this case are counted, whatever
        // earlier cases showed.
        const qsizetype mostrati = boxes_.shown().size();
        d->AggiungiBtClick();
        // The repair comes right after the click, so the retry below finds a working database; the
        // wait gives a deferred close time to run.
        c.ripara();
        QTest::qWait(50); // a close would be under way by now
        EXPECT_EQ(boxes_.shown().size(), mostrati + 1);
        const Messaggio avviso = boxes_.shown().value(mostrati);
        EXPECT_EQ(avviso.didascalia, "Attenzione");
        EXPECT_EQ(avviso.testo, "Non è stato possibile salvare i link nel database: riprova.");
        EXPECT_TRUE(linkInTabella().isEmpty());
        EXPECT_EQ(code_.Lista()->NumeroRighe(), 0);
        // A closed dialog would make every later use of d dereference null, so the rest of the
        // case is skipped.
        if (d.isNull()) {
            ADD_FAILURE() << "the dialog closed";
            continue;
        }
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->ListaLink->toPlainText(), testo);
        EXPECT_EQ(d->NomeGruppo->text(), "G");

        d->AggiungiBtClick();
        EXPECT_EQ(boxes_.shown().size(), mostrati + 1);
        EXPECT_EQ(linkInTabella(), QStringList({"http://h/1", "http://h/2"}));
        EXPECT_EQ(code_.Lista()->NumeroRighe(), 2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 2000));
        // Both the table and the pending model are emptied, so the next case again starts from
        // zero rows.
        db_.Execute("DELETE FROM table_download");
        while (code_.Modello().NumeroRighe(TipoLista::Coda) > 0)
            code_.Modello().Rimuovi(TipoLista::Coda, 0);
    }
}

// With the option on, the checkbox starts ticked and the two part files share one generated "!GR-"
// group, stored with autoextract "-1". The list cell stays empty for that name. A group typed by
// the user is kept as typed. With the box unticked, a lone part file gets no group.
TEST_F(Aggiungi, MultiPartListGetsAnAutomaticGroupShownEmpty) {
    autoExtractOpzioni_ = true;
    TForm_Add* d = apri("http://h/Film.part01.rar.html\nhttp://h/Film.part02.rar.html");
    EXPECT_TRUE(d->AutoExtract->isChecked()); // copied from the options
    d->AggiungiBtClick();
    const RowSet rows = db_.Query("SELECT gruppo, autoextract FROM table_download");
    ASSERT_EQ(rows.RowCount(), 2);
    EXPECT_TRUE(rows.Value(0, "gruppo").startsWith("!GR-"));
    EXPECT_EQ(rows.Value(0, "gruppo"), rows.Value(1, "gruppo"));
    EXPECT_EQ(rows.Value(0, "autoextract"), "-1");
    EXPECT_EQ(VistaCoda::Cella(code_.Lista()->Riga(0), cella::Gruppo), "");

    TForm_Add* own = apri("http://h/Other.part1.rar");
    own->NomeGruppo->setText("Mio");
    own->AggiungiBtClick();
    EXPECT_EQ(db_.Query("SELECT gruppo FROM table_download WHERE link = 'http://h/Other.part1.rar'")
                  .Value(0, "gruppo"),
              "Mio");

    autoExtractOpzioni_ = false;
    TForm_Add* off = apri("http://h/Single.part1.rar");
    off->AutoExtract->setChecked(false);
    off->AggiungiBtClick();
    EXPECT_EQ(
        db_.Query("SELECT gruppo FROM table_download WHERE link = 'http://h/Single.part1.rar'")
            .Value(0, "gruppo"),
        "");
}

// Passing true as the third argument gives a parentless window that stays on top. Both dialogs are
// counted in the registry.
TEST_F(Aggiungi, StandAloneDialogStaysAboveEveryWindow) {
    TForm_Add* own = apri({});
    TForm_Add* alone = ApriAggiungi(
        code_, [] { return false; }, true, true);
    EXPECT_FALSE(own->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(alone->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(alone->parentWidget(), nullptr); // its own task-bar entry
    EXPECT_EQ(alone->windowTitle(), "Aggiungi Link");
    EXPECT_EQ(FinestreAggiungi().size(), 2);
}

TEST_F(Aggiungi, TheAddButtonFollowsTheGroupOnScreenAndByTab) {
    TForm_Add* d = apri({});
    // Keyboard focus moves only in an active window, so the test waits for activation before
    // sending Tab.
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    d->NomeGruppo->setFocus();
    const QList<QWidget*> ordine = {d->NomeGruppo, d->AggiungiBt, d->Password, d->AutoExtract,
                                    d->PasswordArchivio};
    for (int i = 1; i < ordine.size(); ++i) {
        const std::string nome = ordine[i]->objectName().toStdString();
        // Each control's origin, mapped into dialog coordinates, lies lower than the one before
        // it. Each Tab must also land on that next control, so the focus order follows the layout.
        EXPECT_LT(ordine[i - 1]->mapTo(d, QPoint()).y(), ordine[i]->mapTo(d, QPoint()).y()) << nome;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), ordine[i]) << nome;
    }
}

// An empty box is not an error: no box is shown, nothing is stored, and the dialog closes.
TEST_F(Aggiungi, EmptyBoxAddsNothingAndCloses) {
    QPointer<TForm_Add> d = apri({});
    d->AggiungiBtClick();
    EXPECT_TRUE(boxes_.shown().isEmpty());
    EXPECT_TRUE(linkInTabella().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 2000));
}

// The buttons rewrite both the www and the bare host forms. "com to eu" leaves .me alone, the "all
// to com" button turns both .me and .eu into .com, and the last button turns .com into .me.
TEST_F(Aggiungi, DomainButtonsRewriteEveryOccurrence) {
    TForm_Add* d =
        apri("http://www.easybytez.com/a\nhttp://easybytez.com/b\nhttp://easybytez.me/c\n");
    d->BtComEu->click();
    EXPECT_EQ(d->ListaLink->toPlainText(),
              "http://www.easybytez.eu/a\nhttp://easybytez.eu/b\nhttp://easybytez.me/c\n");
    d->BtAllCom->click();
    EXPECT_EQ(d->ListaLink->toPlainText(),
              "http://www.easybytez.com/a\nhttp://easybytez.com/b\nhttp://easybytez.com/c\n");
    d->BtComMe->click();
    EXPECT_EQ(d->ListaLink->toPlainText(),
              "http://www.easybytez.me/a\nhttp://easybytez.me/b\nhttp://easybytez.me/c\n");
    EXPECT_EQ(d->BtComEu->text(), "easybytez.com -> easybytez.eu");
    EXPECT_EQ(d->BtAllCom->text(), "easybytez.me, easybytez.eu -> easybytez.com");
}

// Moving over the empty viewport pastes the clipboard only when it holds a link. Plain words are
// ignored, and a box that already has text is never overwritten.
TEST_F(Aggiungi, HoveringAnEmptyBoxPastesALinkFromTheClipboard) {
    TForm_Add* d = apri({});
    QWidget* vp = d->ListaLink->viewport();
    QGuiApplication::clipboard()->setText("just words");
    muovi(vp, QPoint(20, 20));
    EXPECT_TRUE(d->ListaLink->toPlainText().isEmpty());
    QGuiApplication::clipboard()->setText("https://h/x.rar");
    muovi(vp, QPoint(25, 25));
    EXPECT_EQ(d->ListaLink->toPlainText(), "https://h/x.rar");
    QGuiApplication::clipboard()->setText("http://h/other.rar");
    muovi(vp, QPoint(30, 30));
    EXPECT_EQ(d->ListaLink->toPlainText(), "https://h/x.rar"); // only an empty box

    d->ListaLink->clear();
    // 2 * 1024 * 1024 = 2097152 characters after the prefix; this is refused as too large even
    // though it starts like a link.
    QGuiApplication::clipboard()->setText("http://h/" + QString(2 * 1024 * 1024, 'a'));
    muovi(vp, QPoint(35, 35));
    EXPECT_TRUE(d->ListaLink->toPlainText().isEmpty()); // too large to be a list of links
}

// 100000 new links hit the queue limit. Afterwards, text with an embedded NUL and invalid UTF-8 is
// stored percent-encoded, with table and list agreeing row by row.
TEST_F(Aggiungi, HugeOrBrokenTextIsRefusedAndNothingIsHalfAdded) {
    QString huge;
    for (int i = 0; i < 100000; ++i)
        huge += QString("http://h/file%1.rar\n").arg(i);
    TForm_Add* d = apri(huge);
    d->AggiungiBtClick();
    EXPECT_EQ(ultimoMessaggio(), MessaggioCodaPiena());

    // sizeof minus one drops only the closing NUL. The explicit size keeps the embedded \0, which
    // a plain C-string constructor would cut off.
    static const char raw[] = "http://h/a\0b.rar\nhttp://h/\xff\xfe.rar\n";
    const QByteArray broken(raw, sizeof(raw) - 1);
    // fromUtf8 turns each of the two invalid bytes into U+FFFD, whose UTF-8 form EF BF BD is what
    // appears percent-encoded below.
    d->ListaLink->setPlainText(QString::fromUtf8(broken));
    d->AggiungiBtClick();
    const QStringList links = linkInTabella();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0], "http://h/a%00b.rar");
    EXPECT_EQ(links[1], "http://h/%EF%BF%BD%EF%BF%BD.rar");
    ASSERT_EQ(code_.Lista()->NumeroRighe(), 2); // the list and the table agree
    EXPECT_EQ(VistaCoda::Cella(code_.Lista()->Riga(1), cella::Link), links[1]);
}

} // namespace
