#pragma once

#include <QIcon>
#include <QString>

// Resource identifiers of the window and the About box, kept so that each control can be found
// by the identifier its template gives it (the control's objectName is the identifier's name).

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_DOMAINCHECK_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;

inline constexpr int IDC_CHECK = 1000;
inline constexpr int IDC_DOMAIN = 1001;
inline constexpr int IDC_RESULT_LIST = 1003;
inline constexpr int IDC_COM = 1004;
inline constexpr int IDC_NET = 1005;
inline constexpr int IDC_JP = 1006;
inline constexpr int IDC_CO_JP = 1007;
inline constexpr int IDC_NE_JP = 1008;

inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDP_SOCKETS_INIT_FAILED = 103;

// The text of a string-table entry; empty for an identifier the table lacks.
QString LoadResString(int id);

// The program icon IDR_MAINFRAME with all its sizes; a null icon for any other identifier.
QIcon LoadResIcon(int id);
