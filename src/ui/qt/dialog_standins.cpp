// Stand-ins for the dialogs library, built only when it is absent.
#include <QDialog>
#include <QPointer>

#include "settings/settings_dialog_logic.h"
#include "ui/main_state.h"
#include "ui/qt/dialog_calls.h"

namespace kolvex::qt {

namespace {
QPointer<QDialog> settings_form;
QPointer<QDialog> about_form;

QDialog* make(QWidget* owner, const char* name, const QString& title) {
  auto* d = new QDialog(owner);
  d->setObjectName(QString::fromLatin1(name));
  d->setWindowTitle(title);
  return d;
}
}  // namespace

void ensure_settings_dialog(MainState& st, QWidget* owner) {
  if (settings_form) return;
  settings_form = make(owner, "Form2", QStringLiteral("設定"));
  settings_dialog_load_step(st);
}

void show_settings_dialog(MainState& st, QWidget* owner) {
  ensure_settings_dialog(st, owner);
  settings_form->show();
  settings_form->raise();
}

void destroy_settings_dialog() {
  delete settings_form.data();
}

void show_about_dialog(MainState& st, QWidget* owner) {
  if (!about_form) about_form = make(owner, "frmAbout", QString::fromStdString(st.title_text));
  about_form->show();
  about_form->raise();
}

void destroy_about_dialog() {
  delete about_form.data();
}

}  // namespace kolvex::qt
