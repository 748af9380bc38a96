#pragma once
// The program's resource ids: dialogs, controls, menus, commands, strings and images.

// Dialog templates.
#define IDD_ABOUTBOX 100
#define IDD_ADDRTREE_DIALOG 134
#define IDD_ADDR_DIALOG 137
#define IDD_FIRMWARE_DIALOG 146

// Icon 128 and string 128 (the program's name); menu 128 of the main dialog.
#define IDR_MAINFRAME 128
#define IDR_MAINMENU 128

// Bitmaps.
#define IDB_TREE_IMAGES 136  // 64 x 16: the tree's four 16 x 16 images, magenta transparent
#define IDB_PICTURE 141      // 64 x 64: the main dialog's decorative picture

// Strings.
#define IDS_ABOUTBOX 101             // "&About Tavelin..."
#define IDS_APP_TITLE 57344          // "Tavelin", the caption of the application's message boxes
#define IDP_PARSE_INT 61712          // "Enter an integer."
#define IDP_PARSE_STRING_SIZE 61715  // "Enter no more than %1 characters."

// System menu item "About" of the main dialog.
#define IDM_ABOUTBOX 0x0010

// Menu commands.
#define ID_FILE_NEWTREE 32701
#define ID_FILE_OPENTREE 32702
#define ID_FILE_SAVETREEAS 32703
#define ID_TOOLS_UPLOADFIRMWARE 32775
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_HELP 57670

// About box (dialog 100).
#define IDC_ABOUT_APPNAME 1023
#define IDC_ABOUT_VERSION 1024

// Main dialog (dialog 134).
#define IDC_ADDRTREE 1001
#define IDC_BTN_REMOVE 1026
#define IDC_BTN_EDITNAME 1027
#define IDC_BTN_NEWADDRESS 1032
#define IDC_EDIT_PHYSADDR 1043
#define IDC_STATIC_FWVERS 1044
#define IDC_EDIT_FWVERS 1045
#define IDC_BTN_CHANGEPHYSADDR 1046
#define IDC_COMBO_EIS 1047
#define IDC_BTN_SEND 1048
#define IDC_BTN_RECEIVE 1049
#define IDC_COMBO_COMPORT 1051
#define IDC_PROGRESS 1052
#define IDC_COMBO_PORTSPEED 1053
#define IDC_STATIC_PORTSPEED 1055
#define IDC_BTN_DETECT 1060
#define IDC_STATIC_EIS 1061
#define IDC_CHECK_POWER 1062
#define IDC_BTN_COMOPEN 1063
#define IDC_BTN_COMCLOSE 1064
#define IDC_STATIC_NUMOFADDR 1065
#define IDC_GROUP_COMPORT 1067
#define IDC_BTN_APPLY 1068
#define IDC_BTN_INFO 1069
#define IDC_GROUP_SENDRECEIVE 1070
#define IDC_GROUP_ADDRTREE 1071
#define IDC_GROUP_INFO 1072
#define IDC_GROUP_CONFIG 1073
#define IDC_CHECK_SPONTTRANSFER 1076
#define IDC_CHECK_REQCONFIRM 1077
#define IDC_EDIT_NUMOFADDR 1078
#define IDC_BTN_RESCAN 1079
#define IDC_GROUP_NETPORT 1080
#define IDC_BTN_NETOPEN 1081
#define IDC_BTN_NETCLOSE 1082
#define IDC_EDIT_IP 1100
#define IDC_EDIT_ADDRCOUNT 1101
#define IDC_STATIC_ADDRCOUNT 1102

// Commands of the main dialog that no control or menu item issues.
#define IDC_CMD_NOTHING 1013
#define IDC_CMD_FILENEW 1025
#define IDC_CMD_SORTSELECTED 1028
#define IDC_CMD_FILEOPEN 1034
#define IDC_CMD_FILESAVEAS 1035
#define IDC_CMD_CLEARALL 1050
#define IDC_CMD_ENABLECONTROLS 1083

// Address-input dialog (dialog 137).
#define IDC_SPIN_NUMBER 1040
#define IDC_EDIT_NAME 1041
#define IDC_EDIT_NUMBER 1042

// Firmware-upload dialog (dialog 146).
#define IDC_FW_OPENHEX 1001
#define IDC_FW_START 1002
#define IDC_FW_PROGRESS 1003
#define IDC_FW_HEXFILE 1004
#define IDC_FW_STATUS 1005
#define IDC_FW_STOP 1006
#define IDC_FW_LABEL_FWVERS 1007
#define IDC_FW_FWVERS 1008
#define IDC_FW_LABEL_SERNUM 1009
#define IDC_FW_SERNUM 1010
#define IDC_FW_LABEL_MEMORY 1011
#define IDC_FW_MEMORY 1012
#define IDC_FW_LABEL_NEWVERS 1013
#define IDC_FW_NEWVERS 1014
#define IDC_FW_HWVERS 1015
#define IDC_FW_LABEL_HWVERS 1016
#define IDC_FW_TARGETUNIT 1017
#define IDC_FW_LABEL_TARGETUNIT 1018
