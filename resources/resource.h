/* Resource IDs shared by the program's code and resources/setup.rc.
   Plain #defines only: windres reads this file through the C preprocessor. */
#ifndef QUARRIX_RESOURCES_RESOURCE_H
#define QUARRIX_RESOURCES_RESOURCE_H

/* Dialog templates */
#define IDD_WIZARD              103   /* the installer's wizard, one template for all pages */
#define IDD_STATUS              137   /* the uninstaller's status box */
#define IDD_DISK                138   /* joining a split setup: "insert disk" box */

/* Wizard controls */
#define IDC_BACK                1000
#define IDC_NEXT                1001  /* also labelled Accept and Finish */
#define IDC_CANCEL              2     /* IDCANCEL, so that Esc presses it */
#define IDC_DEST_FRAME          1004  /* group box around the destination field and Browse */
#define IDC_BROWSE              1005
#define IDC_DEST_EDIT           1009
#define IDC_PAGE_TEXT           1012
#define IDC_PICTURE             1014  /* shows IDB_WIZARD */
#define IDC_SPACE_REQUIRED      1016  /* destination page: what the product needs */
#define IDC_SPACE_AVAILABLE     1017  /* destination page: what the chosen drive has free */
#define IDC_RUNTIME_CONTROL     1234  /* every control the wizard creates while it runs */

/* Status dialog controls; its OK button is IDOK */
#define IDC_STATUS_TEXT         1013
#define IDC_STATUS_PROGRESS     1018  /* progress bar while the log is reversed */
#define IDC_STATUS_ITEM         1019  /* the item being removed */

/* Disk dialog control; its buttons are IDOK and IDCANCEL */
#define IDC_JOIN_STATUS         1015

/* Artwork */
#define IDI_LARGE               107   /* 32 x 32, 16 colours: background window class */
#define IDI_SMALL               108   /* 16 x 16, 16 colours: background window class */
#define IDB_WIZARD              132   /* 122 x 262, 16 colours: picture at the wizard's left */

/* String table: all in one block of 16 (96 to 111), which the resources store as one */
#define IDS_WINDOW_TITLE        103   /* title of the background window */
#define IDS_JOIN_OK             104
#define IDS_JOIN_CANCEL         105
#define IDS_METHODS             106   /* the archive methods the image for LZMA installers reads
                                         (kMethodsStringId in archive/archive_format.h) */
#define IDS_WINDOW_CLASS        109   /* class name of the background window */
#define IDS_JOIN_COPYING        110
#define IDS_JOIN_INSERT_DISK    111   /* printf format, takes the disk number */

/* Accelerator table of the message loops and its only command */
#define IDA_MAIN                109
#define IDM_NO_ACTION           40001 /* handled by no window on purpose; see setup.rc */

#endif
