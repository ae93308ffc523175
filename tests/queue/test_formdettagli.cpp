// The download details editor against a real database file and the real queue lists.
#include "common_ui/messagebox.h"
#include "queue/database.h"
#include "queue/schema.h"
#include "queue/ui/formdettagli.h"
#include "queue/ui/listecoda.h"
#include "queue/ui/vistacoda.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_print.h"

using namespace tarvolin;
using namespace tarvolin::queue;

namespace {

// Fixture that keeps raw pointers to the three views so tests can reach them. After addTab the tab
// widget is their Qt parent. The pointers are declared before code_, so they are set before code_
// is built from them. editori_ is built on code_ and, like it, needs ImpostaDatabase before any
// editor opens; RowsThatCannotBeEditedOpenNoEditor shows that an owner without a database opens
// nothing.
class Dettagli : public ::testing::Test {
protected:
    Dettagli()
        : db_(dir_.filePath("database.opt")), lista_(new VistaCoda(TipoLista::Coda)),
          nonCompletati_(new VistaCoda(TipoLista::NonCompletati)),
          completati_(new VistaCoda(TipoLista::Completati)),
          code_(lista_, nonCompletati_, completati_, &schede_), editori_(code_) {
        CreaTabelle(db_);
        schede_.addTab(lista_, "a");
        schede_.addTab(nonCompletati_, "b");
        schede_.addTab(completati_, "c");
        // code_ and editori_ each take the database separately; setting it on one does not set it
        // on the other.
        code_.ImpostaDatabase(&db_);
        editori_.ImpostaDatabase(&db_);
    }

    // The insert is positional, so the bind order must match the table's column order, with
    // completato last. Only rows inserted with "0" show up in the pending list, as the group tests
    // show. The new id is returned as a string, the form editors are looked up by.
    QString inserisci(const QString& link, const QString& completato, const QString& gruppo = {},
                      const QString& autoextract = "0", const QString& passwordArchivio = {}) {
        db_.Execute("INSERT INTO table_download VALUES (NULL,?,'pw',?,?,?,'f','0',?)",
                    {link, passwordArchivio, autoextract, gruppo, completato});
        return QString::number(db_.LastRowId());
    }
    // Reads one column of the single row with that id, straight from the table rather than from
    // the list.
    QString campo(const QString& id, const QString& colonna) {
        return db_.Query("SELECT * FROM table_download WHERE id = ?", {id}).Value(colonna);
    }
    QStringList gruppiTabella() {
        QStringList out;
        const RowSet rows = db_.Query("SELECT gruppo FROM table_download ORDER BY id");
        for (int i = 0; i < rows.RowCount(); ++i)
            out << rows.Value(i, "gruppo");
        return out;
    }
    // Groups as the pending list shows them, in row order, to compare with gruppiTabella.
    QStringList gruppiLista() {
        QStringList out;
        for (int i = 0; i < lista_->NumeroRighe(); ++i)
            out << VistaCoda::Cella(lista_->Riga(i), cella::Gruppo);
        return out;
    }
    // As the double click on a row of the pending list does.
    TForm_DettagliDownload* apri(const QString& id) {
        // ModificaDownload is emitted with the list row, as a double click would emit it. The
        // lookup then returns the editor the signal opened or brought forward, or nullptr when
        // none was opened.
        emit code_.ModificaDownload(lista_->RigaPerId(id));
        return editori_.EditorePer(id);
    }
    // Editors deleted on close are only scheduled for deletion; flushing DeferredDelete events
    // destroys them now, so Aperti() and EditorePer see the result at once.
    static void eliminaChiusi() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir_;
    Database db_;
    QTabWidget schede_;
    VistaCoda* lista_;
    VistaCoda* nonCompletati_;
    VistaCoda* completati_;
    ListeCoda code_;
    EditoriDettagli editori_;
    ScopedMessageBoxAnswerer boxes_;
};

TEST_F(Dettagli, EditorIsAFixedWindowOfItsOwnWithTheNamedControls) {
    const QString id = inserisci("http://h/a.rar", "0");
    code_.CaricaLista();
    TForm_DettagliDownload* e = apri(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->objectName(), "TForm_DettagliDownload");
    EXPECT_EQ(e->windowTitle(), "Dettagli del download");
    EXPECT_TRUE(e->isWindow());
    EXPECT_EQ(e->parentWidget(), nullptr);
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(e->isModal());
    EXPECT_TRUE(e->testAttribute(Qt::WA_DeleteOnClose));
    // A fixed 749x213 window: equal minimum and maximum sizes mean it cannot be resized.
    EXPECT_EQ(e->size(), QSize(749, 213));
    EXPECT_EQ(e->minimumSize(), e->maximumSize());

    EXPECT_EQ(e->findChild<QLabel*>("Image1"), e->Image1);
    ASSERT_FALSE(e->Image1->pixmap().isNull());
    EXPECT_EQ(e->Image1->pixmap().size(), QSize(48, 48));
    EXPECT_EQ(e->findChild<QLineEdit*>("Download"), e->Download);
    EXPECT_EQ(e->findChild<QLineEdit*>("PasswordDownload"), e->PasswordDownload);
    EXPECT_EQ(e->findChild<QLineEdit*>("GruppoDownload"), e->GruppoDownload);
    EXPECT_EQ(e->findChild<QCheckBox*>("EstraiArchivio"), e->EstraiArchivio);
    EXPECT_EQ(e->EstraiArchivio->text(), "Estrai l'archivio al termine del download");
    EXPECT_EQ(e->findChild<QLineEdit*>("PasswordArchivio"), e->PasswordArchivio);
    EXPECT_EQ(e->findChild<QPushButton*>("BtSalvaModifiche"), e->BtSalvaModifiche);
    EXPECT_EQ(e->BtSalvaModifiche->text(), "Salva modifiche");

    // Top to bottom in the order the user fills them in.
    const QList<QWidget*> ordine = {e->Download,       e->PasswordDownload, e->GruppoDownload,
                                    e->EstraiArchivio, e->PasswordArchivio, e->BtSalvaModifiche};
    // Tops are compared in the parent's coordinates, so each control must sit below the one before
    // it.
    for (int i = 1; i < ordine.size(); ++i)
        EXPECT_LT(ordine[i - 1]->geometry().top(), ordine[i]->geometry().top())
            << ordine[i]->objectName().toStdString();
}

// A hidden editor is reused and shown again for the same id. A different id gets its own editor,
// filled from its own row.
TEST_F(Dettagli, OpeningARowTwiceBringsTheFirstEditorForward) {
    const QString a = inserisci("http://h/a.rar", "0");
    const QString b = inserisci("http://h/b.rar", "0");
    code_.CaricaLista();
    TForm_DettagliDownload* primo = apri(a);
    ASSERT_NE(primo, nullptr);
    primo->hide();
    EXPECT_EQ(apri(a), primo);
    EXPECT_EQ(editori_.Aperti(), 1);
    EXPECT_TRUE(primo->isVisible());

    TForm_DettagliDownload* altro = apri(b);
    ASSERT_NE(altro, nullptr);
    EXPECT_NE(altro, primo);
    EXPECT_EQ(editori_.Aperti(), 2);
    EXPECT_EQ(altro->Download->text(), "http://h/b.rar");
    EXPECT_TRUE(boxes_.shown().isEmpty());
}

// A row whose icon marks it as running opens no editor and shows one warning. A stopped row opens
// again. A fresh EditoriDettagli without a database opens nothing.
TEST_F(Dettagli, RowsThatCannotBeEditedOpenNoEditor) {
    const QString id = inserisci("http://h/a.rar", "0");
    code_.CaricaLista();
    lista_->ImpostaIcona(lista_->RigaPerId(id), IconaInCorso);
    EXPECT_EQ(apri(id), nullptr);
    EXPECT_EQ(editori_.Aperti(), 0);
    ASSERT_EQ(boxes_.shown().size(), 1);
    EXPECT_EQ(boxes_.shown()[0].testo, "Non puoi modificare un download in corso!");
    EXPECT_EQ(boxes_.shown()[0].didascalia, "Attenzione");
    EXPECT_EQ(boxes_.shown()[0].icona, Icona::Avviso);

    // Stopped rows can be edited again.
    lista_->ImpostaIcona(lista_->RigaPerId(id), IconaFermo);
    EXPECT_NE(apri(id), nullptr);

    // Before the database is open there is nothing to edit.
    EditoriDettagli senzaDb(code_);
    senzaDb.Apri(lista_->RigaPerId(id));
    EXPECT_EQ(senzaDb.Aperti(), 0);
}

// The five rows differ in how autoextract is stored: "True" and "-1" tick the box and "0" unticks
// it. Empty text and "yes" cannot be read: the group, loaded before that field, is filled, while
// the archive password, loaded after it, stays empty.
TEST_F(Dettagli, LoadingFillsTheFieldsFromTheStoredRow) {
    const QString automatico = inserisci("http://h/a b.rar", "0", "!GR-77", "True", "arc");
    const QString meno1 = inserisci("http://h/b.rar", "0", "Serie", "-1", "x");
    const QString zero = inserisci("http://h/c.rar", "0", "", "0", "y");
    const QString vuoto = inserisci("http://h/d.rar", "0", "G", "", "persa");
    const QString parola = inserisci("http://h/e.rar", "0", "G", "yes", "persa");
    code_.CaricaLista();

    TForm_DettagliDownload* e = apri(automatico);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Download->text(), "http://h/a b.rar");
    EXPECT_EQ(e->PasswordDownload->text(), "pw");
    EXPECT_EQ(e->GruppoDownload->text(), "!GR-77"); // shown as stored, unlike the list
    EXPECT_TRUE(e->EstraiArchivio->isChecked());
    EXPECT_EQ(e->PasswordArchivio->text(), "arc");

    e = apri(meno1);
    EXPECT_TRUE(e->EstraiArchivio->isChecked());
    EXPECT_EQ(e->PasswordArchivio->text(), "x");
    e = apri(zero);
    EXPECT_FALSE(e->EstraiArchivio->isChecked());
    EXPECT_EQ(e->GruppoDownload->text(), "");
    EXPECT_EQ(e->PasswordArchivio->text(), "y");

    // An unreadable autoextract stops the load: what comes after it stays empty.
    for (const QString& id : {vuoto, parola}) {
        e = apri(id);
        EXPECT_EQ(e->GruppoDownload->text(), "G");
        EXPECT_FALSE(e->EstraiArchivio->isChecked());
        EXPECT_EQ(e->PasswordArchivio->text(), "") << id.toStdString();
    }

    // Reloading another id leaves nothing of the previous row behind.
    e->CaricaDettagli("999");
    EXPECT_EQ(e->Download->text(), "");
    EXPECT_EQ(e->GruppoDownload->text(), "");

    db_.Execute("DROP TABLE table_download");
    // With the table gone, loading must not throw and leaves the fields empty.
    EXPECT_NO_THROW(e->CaricaDettagli(meno1));
    EXPECT_EQ(e->Download->text(), "");
}

// With the link emptied, the other edited fields are not saved either: table and list keep the old
// password and group, and the editor stays open and registered.
TEST_F(Dettagli, AnEmptyLinkIsRefusedAndNothingChanges) {
    const QString id = inserisci("http://h/a.rar", "0", "G");
    code_.CaricaLista();
    TForm_DettagliDownload* e = apri(id);
    ASSERT_NE(e, nullptr);
    e->Download->clear();
    e->PasswordDownload->setText("nuova");
    e->GruppoDownload->setText("H");
    e->BtSalvaModifiche->click();

    ASSERT_EQ(boxes_.shown().size(), 1);
    EXPECT_EQ(boxes_.shown()[0].testo, "Il link di download non può essere vuoto!");
    EXPECT_EQ(boxes_.shown()[0].didascalia, "Attenzione");
    EXPECT_EQ(boxes_.shown()[0].icona, Icona::Avviso);
    eliminaChiusi();
    EXPECT_EQ(editori_.EditorePer(id), e);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(campo(id, "link"), "http://h/a.rar");
    EXPECT_EQ(campo(id, "passlink"), "pw");
    EXPECT_EQ(campo(id, "gruppo"), "G");
    QTreeWidgetItem* riga = lista_->RigaPerId(id);
    EXPECT_EQ(riga->text(0), "http://h/a.rar");
    EXPECT_EQ(VistaCoda::Cella(riga, cella::Password), "pw");
    EXPECT_EQ(VistaCoda::Cella(riga, cella::Gruppo), "G");
}

// The link is saved exactly as typed, spaces included and not encoded, and quotes in passwords
// survive. A ticked box is stored as "-1". The untouched group stays "G", the other row is
// unchanged, and the editor closes and is deleted.
TEST_F(Dettagli, SavingUpdatesTheListRowAndTheTableThenCloses) {
    const QString id = inserisci("http://h/a.rar", "0", "G");
    const QString altro = inserisci("http://h/b.rar", "0", "G");
    code_.CaricaLista();
    TForm_DettagliDownload* e = apri(id);
    ASSERT_NE(e, nullptr);
    e->Download->setText(" http://h/nuovo file.rar ");
    e->PasswordDownload->setText("p\"w'");
    e->EstraiArchivio->setChecked(true);
    e->PasswordArchivio->setText("arc");
    e->BtSalvaModifiche->click();
    eliminaChiusi();

    EXPECT_TRUE(boxes_.shown().isEmpty());
    EXPECT_EQ(editori_.Aperti(), 0);
    QTreeWidgetItem* riga = lista_->RigaPerId(id);
    EXPECT_EQ(riga->text(0), " http://h/nuovo file.rar ");
    EXPECT_EQ(VistaCoda::Cella(riga, cella::Link), " http://h/nuovo file.rar ");
    EXPECT_EQ(VistaCoda::Cella(riga, cella::Password), "p\"w'");
    EXPECT_EQ(campo(id, "link"), " http://h/nuovo file.rar ");
    EXPECT_EQ(campo(id, "passlink"), "p\"w'");
    EXPECT_EQ(campo(id, "autoextract"), "-1");
    EXPECT_EQ(campo(id, "passwordarchivio"), "arc");
    EXPECT_EQ(campo(id, "gruppo"), "G");
    EXPECT_EQ(campo(altro, "link"), "http://h/b.rar");
    EXPECT_EQ(lista_->RigaPerId(altro)->text(0), "http://h/b.rar");

    // Unticking is stored too, and a second editor on the same row sees the first one's edit.
    e = apri(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->PasswordDownload->text(), "p\"w'");
    e->EstraiArchivio->setChecked(false);
    e->BtSalvaModifiche->click();
    EXPECT_EQ(campo(id, "autoextract"), "0");
}

// Renaming A to B rewrites every row of the table whose group is exactly "A", completed ones
// included, but not "a": the match is case-sensitive. Only the pending list is updated on screen.
TEST_F(Dettagli, RenamingAGroupRenamesItForEveryRowOfTheGroup) {
    const QString a1 = inserisci("http://h/1", "0", "A");
    const QString c = inserisci("http://h/2", "0", "C");
    inserisci("http://h/3", "0", "A");
    inserisci("http://h/4", "1", "A");
    inserisci("http://h/5", "2", "A");
    inserisci("http://h/6", "1", "a");
    code_.CaricaLista();
    TForm_DettagliDownload* e = apri(a1);
    ASSERT_NE(e, nullptr);
    e->GruppoDownload->setText("B");
    e->BtSalvaModifiche->click();

    EXPECT_EQ(gruppiTabella(), QStringList({"B", "C", "B", "B", "B", "a"}));
    EXPECT_EQ(gruppiLista(), QStringList({"B", "C", "B"}));
    // The other lists keep the old name until they are loaded again.
    EXPECT_EQ(VistaCoda::Cella(completati_->Riga(0), completati_->CellaGruppo()), "A");
    EXPECT_EQ(VistaCoda::Cella(nonCompletati_->Riga(0), nonCompletati_->CellaGruppo()), "A");

    // Names differ by case alone.
    e = apri(c);
    e->GruppoDownload->setText("c");
    e->BtSalvaModifiche->click();
    EXPECT_EQ(campo(c, "gruppo"), "c");
    EXPECT_EQ(gruppiLista(), QStringList({"B", "c", "B"}));
}

// A group field left as loaded is not written back, so a change made meanwhile by someone else
// survives saving the other fields.
TEST_F(Dettagli, AnUntouchedGroupIsNotWritten) {
    const QString id = inserisci("http://h/1", "0");
    code_.CaricaLista();
    TForm_DettagliDownload* e = apri(id);
    ASSERT_NE(e, nullptr);
    // Changed elsewhere while the editor was open: saving other fields keeps that change.
    db_.Execute("UPDATE table_download SET gruppo = 'Z' WHERE id = ?", {id});
    e->PasswordDownload->setText("x");
    e->BtSalvaModifiche->click();
    EXPECT_EQ(campo(id, "gruppo"), "Z");
    EXPECT_EQ(campo(id, "passlink"), "x");
}

// Clearing the group empties it for every row of the group, completed ones included; group D is
// left alone.
TEST_F(Dettagli, EmptyingTheGroupEmptiesItForTheWholeGroup) {
    const QString a1 = inserisci("http://h/1", "0", "A");
    inserisci("http://h/2", "0", "A");
    inserisci("http://h/3", "1", "A");
    inserisci("http://h/4", "0", "D");
    code_.CaricaLista();
    TForm_DettagliDownload* e = apri(a1);
    ASSERT_NE(e, nullptr);
    e->GruppoDownload->clear();
    e->BtSalvaModifiche->click();
    EXPECT_EQ(gruppiTabella(), QStringList({"", "", "", "D"}));
    EXPECT_EQ(gruppiLista(), QStringList({"", "", "D"}));
}

// A row with no group is matched only by its own id, so the other ungrouped rows keep their empty
// group.
TEST_F(Dettagli, GivingAGroupToARowWithoutOneChangesOnlyThatRow) {
    const QString id = inserisci("http://h/1", "0");
    inserisci("http://h/2", "0");
    inserisci("http://h/3", "1");
    code_.CaricaLista();
    TForm_DettagliDownload* e = apri(id);
    ASSERT_NE(e, nullptr);
    e->GruppoDownload->setText("Nuovo");
    e->BtSalvaModifiche->click();
    EXPECT_EQ(gruppiTabella(), QStringList({"Nuovo", "", ""}));
    EXPECT_EQ(gruppiLista(), QStringList({"Nuovo", ""}));
}

// Names starting with "!GR-" are written to the table, both for a renamed group and for a single
// row, but the list cells keep their previous values.
TEST_F(Dettagli, AutomaticGroupNamesReachTheTableButNotTheList) {
    const QString a1 = inserisci("http://h/1", "0", "A");
    inserisci("http://h/2", "0", "A");
    inserisci("http://h/3", "1", "A");
    const QString senza = inserisci("http://h/4", "0");
    code_.CaricaLista();
    TForm_DettagliDownload* e = apri(a1);
    ASSERT_NE(e, nullptr);
    e->GruppoDownload->setText("!GR-5");
    e->BtSalvaModifiche->click();
    e = apri(senza);
    ASSERT_NE(e, nullptr);
    e->GruppoDownload->setText("!GR-9");
    e->BtSalvaModifiche->click();

    EXPECT_EQ(gruppiTabella(), QStringList({"!GR-5", "!GR-5", "!GR-5", "!GR-9"}));
    EXPECT_EQ(gruppiLista(), QStringList({"A", "A", ""}));
}

TEST_F(Dettagli, ARowThatLeftTheListIsStillSavedToTheTable) {
    const QString id = inserisci("http://h/1", "0", "A");
    const QString resta = inserisci("http://h/2", "0", "A");
    code_.CaricaLista();
    TForm_DettagliDownload* e = apri(id);
    ASSERT_NE(e, nullptr);
    // The row leaves the list before saving; the save must still reach the table and rename the
    // group for the row still listed, then close the editor.
    lista_->RimuoviRiga(lista_->RigaPerId(id));
    e->Download->setText("http://h/nuovo");
    e->GruppoDownload->setText("B");
    e->BtSalvaModifiche->click();
    eliminaChiusi();

    EXPECT_EQ(editori_.Aperti(), 0);
    EXPECT_EQ(campo(id, "link"), "http://h/nuovo");
    EXPECT_EQ(gruppiTabella(), QStringList({"B", "B"}));
    ASSERT_EQ(lista_->NumeroRighe(), 1);
    EXPECT_EQ(lista_->Riga(0)->text(0), "http://h/2");
    EXPECT_EQ(VistaCoda::Cella(lista_->RigaPerId(resta), cella::Gruppo), "B");

    // The same for a row without a group.
    const QString senza = inserisci("http://h/3", "0");
    // inserisci writes only the table and CaricaLista has already run, so the row is put in the
    // pending list by hand before it can be opened.
    code_.AggiungiInCoda("http://h/3", "", "http://h/3", "pw", senza);
    e = apri(senza);
    ASSERT_NE(e, nullptr);
    lista_->RimuoviRiga(lista_->RigaPerId(senza));
    e->GruppoDownload->setText("C");
    e->BtSalvaModifiche->click();
    EXPECT_EQ(campo(senza, "gruppo"), "C");
    EXPECT_EQ(gruppiLista(), QStringList({"B"}));
}

// query_only makes every write fail. The click must not throw, the editor stays open and
// registered, the table is unchanged and no box is shown. Once writes work again, the same
// editor's next click saves the kept edits and closes it.
TEST_F(Dettagli, AFailedSaveKeepsTheEditorOpenUntilASaveSucceeds) {
    const QString id = inserisci("http://h/1", "0", "A");
    code_.CaricaLista();
    TForm_DettagliDownload* e = apri(id);
    ASSERT_NE(e, nullptr);
    db_.Execute("PRAGMA query_only = ON");
    e->Download->setText("http://h/nuovo");
    e->GruppoDownload->setText("B");
    EXPECT_NO_THROW(e->BtSalvaModifiche->click());
    eliminaChiusi();
    EXPECT_EQ(editori_.EditorePer(id), e);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(campo(id, "link"), "http://h/1");
    EXPECT_EQ(campo(id, "gruppo"), "A");
    EXPECT_TRUE(boxes_.shown().isEmpty());

    db_.Execute("PRAGMA query_only = OFF");
    e->BtSalvaModifiche->click();
    eliminaChiusi();
    EXPECT_EQ(editori_.Aperti(), 0);
    EXPECT_EQ(campo(id, "link"), "http://h/nuovo");
    EXPECT_EQ(campo(id, "gruppo"), "B");
}

TEST_F(Dettagli, ClosedEditorsLeaveTheOpenList) {
    const QString a = inserisci("http://h/1", "0");
    const QString b = inserisci("http://h/2", "0");
    code_.CaricaLista();
    TForm_DettagliDownload* ea = apri(a);
    ASSERT_NE(apri(b), nullptr);
    ASSERT_EQ(editori_.Aperti(), 2);
    // close() only schedules the deletion, so eliminaChiusi must run before the count drops.
    ea->close();
    eliminaChiusi();
    EXPECT_EQ(editori_.Aperti(), 1);
    EXPECT_EQ(editori_.EditorePer(a), nullptr);
    EXPECT_NE(editori_.EditorePer(b), nullptr);

    // Opening the row again gives a fresh editor rather than nothing.
    TForm_DettagliDownload* nuovo = apri(a);
    ASSERT_NE(nuovo, nullptr);
    EXPECT_TRUE(nuovo->isVisible());
    EXPECT_EQ(editori_.Aperti(), 2);

    // Deleting an editor directly also removes it from the open list at once, with no event
    // processing.
    delete editori_.EditorePer(b);
    EXPECT_EQ(editori_.Aperti(), 1);
    EXPECT_EQ(editori_.EditorePer(b), nullptr);
}

// The editors belong to the EditoriDettagli that opened them: when it goes out of scope, its
// editor is deleted and the QPointer becomes null.
TEST_F(Dettagli, EditorsCloseWithTheirOwner) {
    const QString id = inserisci("http://h/1", "0");
    code_.CaricaLista();
    QPointer<TForm_DettagliDownload> e;
    {
        EditoriDettagli proprietario(code_);
        proprietario.ImpostaDatabase(&db_);
        proprietario.Apri(lista_->RigaPerId(id));
        e = proprietario.EditorePer(id);
        ASSERT_FALSE(e.isNull());
    }
    EXPECT_TRUE(e.isNull());
}

} // namespace
