#pragma once
// The desktop backing of the platform layer on GTK 4 and WebKitGTK 6.0:
// adapters that turn each interface's calls into toolkit calls and the
// toolkit's signals into the interface's hooks, deciding nothing themselves.
// One adapter per header; this one gathers them for the programs.
#include "platform/gtk/FocusedField.h"
#include "platform/gtk/GtkAlerts.h"
#include "platform/gtk/GtkFindBar.h"
#include "platform/gtk/GtkHintBanner.h"
#include "platform/gtk/GtkPanels.h"
#include "platform/gtk/GtkPasteboard.h"
#include "platform/gtk/GtkReportWindow.h"
#include "platform/gtk/GtkShare.h"
#include "platform/gtk/GtkToast.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/GtkWorkspace.h"
#include "platform/gtk/QueueSource.h"
