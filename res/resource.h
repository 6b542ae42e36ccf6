// Resource ids shared by the templates and the code.
#pragma once

// A system-menu command: below 0xF000, the low four bits clear.
#define ID_ABOUT_BOX 16
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_OSTRILAN_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_PASSWORD 129
#define IDB_NEWS_SKIN 130

#define IDC_ENCRYPT_FILES 1000
#define IDC_ENCRYPT_FOLDER 1001
#define IDC_DECRYPT_FOLDER 1002
#define IDC_DECRYPT_FILES 1003
#define IDC_PASSWORD 1004
#define IDC_PASSWORD_CONFIRM 1005
#define IDC_LIST_SUCCESS 1005
#define IDC_LIST_FAIL 1006
#define IDC_PASSWORD_CONFIRM_LABEL 1007
#define IDC_SAVE_LOG 1008
#define IDC_STATUS 1010
#define IDC_HELP_BUTTON 1011
#define IDC_BATCH_PROGRESS 1012
#define IDC_STOP_BATCH 1013
