/* A Windows program that copies a big text, as an editor's Copy does, and times how long a
 * clipboard program takes to show it: it puts the file's text (UTF-8) on the clipboard as
 * CF_UNICODETEXT, and from the moment the clipboard is closed (the owner's last byte) it
 * asks the edit control of the window titled <caption> for its length until it holds the
 * whole text. Built with MinGW-w64 by bench/bigtext-wine.sh and run under Wine.
 *
 *   win_text_owner <file> <caption> [seconds]   prints "shown after <ms> ms", or "not shown" */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

static wchar_t* ReadText(const char* path, int* units) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        return NULL;
    }
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    char* bytes = malloc((size_t)size);
    if (!bytes || fread(bytes, 1, (size_t)size, file) != (size_t)size) {
        fclose(file);
        return NULL;
    }
    fclose(file);
    *units = MultiByteToWideChar(CP_UTF8, 0, bytes, (int)size, NULL, 0);
    wchar_t* text = malloc(((size_t)*units + 1) * sizeof(wchar_t));
    MultiByteToWideChar(CP_UTF8, 0, bytes, (int)size, text, *units);
    text[*units] = L'\0';
    free(bytes);
    return text;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: win_text_owner <file> <caption> [seconds]\n");
        return 2;
    }
    const DWORD limitMs = (argc > 3 ? (DWORD)atoi(argv[3]) : 60) * 1000;
    int units = 0;
    wchar_t* text = ReadText(argv[1], &units);
    if (!text) {
        fprintf(stderr, "win_text_owner: cannot read %s\n", argv[1]);
        return 1;
    }
    wchar_t caption[256];
    MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, caption, 256);
    const HWND window = FindWindowW(NULL, caption);
    const HWND edit = window ? FindWindowExW(window, NULL, L"Edit", NULL) : NULL;
    if (!edit) {
        fprintf(stderr, "win_text_owner: no edit control in a window titled %s\n", argv[2]);
        return 1;
    }
    const SIZE_T bytes = ((SIZE_T)units + 1) * sizeof(wchar_t);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(block), text, bytes);
    GlobalUnlock(block);
    free(text);
    while (!OpenClipboard(NULL)) {
        Sleep(10);
    }
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (;;) {
        DWORD_PTR length = 0;
        SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &length);
        QueryPerformanceCounter(&now);
        const double ms = (double)(now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
        if (length >= (DWORD_PTR)units) {
            printf("shown after %.0f ms\n", ms);
            return 0;
        }
        if (ms > limitMs) {
            printf("not shown\n");
            return 1;
        }
        Sleep(5);
    }
}
