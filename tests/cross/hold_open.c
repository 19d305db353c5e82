/* hold_open.exe FILE none|read|readwrite: opens FILE for reading as an image
   editor or viewer would, sharing it with other programs for nothing, for
   reading, or for reading and writing (never for deletion), prints "held"
   and keeps it open until its standard input ends. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    DWORD share = wcscmp(argv[2], L"read") == 0        ? FILE_SHARE_READ
                  : wcscmp(argv[2], L"readwrite") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                        : 0;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    printf("held\n");
    fflush(stdout);
    while (getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
