#include "ui/qt/dialogs/dialogs.h"

#include <QPointer>

#include "ui/main_state.h"
#include "ui/qt/dialogs/form2.h"
#include "ui/qt/dialogs/frm_about.h"

namespace kolvex::qt {

namespace {

// At most one of each. QPointer also notices when an owner took the
// dialog down with it.
QPointer<Form2>& form2() {
  static QPointer<Form2> p;
  return p;
}

QPointer<FrmAbout>& frm_about() {
  static QPointer<FrmAbout> p;
  return p;
}

// The dialog may be going away from inside one of its own handlers, so
// it is hidden now and deleted when control is back in the event loop;
// from this moment on it no longer counts as existing.
template <class W>
void retire(QPointer<W>& p) {
  W* w = p.data();
  p.clear();
  if (!w) return;
  w->hide();
  w->deleteLater();
}

}  // namespace

void ensure_settings_dialog(MainState& st, QWidget* owner) {
  // A dialog bound to another program state would write into the wrong
  // record.
  if (form2() && &form2()->state() != &st) retire(form2());
  if (form2()) return;
  form2() = new Form2(st, owner);
  form2()->load_step();
  st.file_filter_learned = [&st] {
    Form2* f = form2().data();
    if (f && &f->state() == &st) f->show_file_filter();
  };
}

void show_settings_dialog(MainState& st, QWidget* owner) {
  ensure_settings_dialog(st, owner);
  Form2* f = form2().data();
  f->show();
  f->raise();
  f->activateWindow();
}

void destroy_settings_dialog() {
  retire(form2());
}

QWidget* settings_dialog() {
  return form2().data();
}

void show_about_dialog(MainState& st, QWidget* owner) {
  if (frm_about() && &frm_about()->state() != &st) retire(frm_about());
  if (!frm_about()) frm_about() = new FrmAbout(st, owner);
  FrmAbout* d = frm_about().data();
  d->show();
  d->raise();
  d->activateWindow();
}

void destroy_about_dialog() {
  retire(frm_about());
}

QWidget* about_dialog() {
  return frm_about().data();
}

}  // namespace kolvex::qt
