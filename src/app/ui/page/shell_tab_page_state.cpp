/*
 * Passes the widget base to the mixin, which needs it constructed first.
 */
#include "ui/page/shell_tab_page_state.h"

ShellTabPageState::ShellTabPageState(QWidget* parent) : QWidget(parent), NotaraPageMixin(this) {}
