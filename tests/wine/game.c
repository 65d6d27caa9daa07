/* A stand-in for the game, run through Wine by the tests. It takes no
 * arguments, as the launcher gives none, and works relative to the folder it
 * was started in:
 *   - opens sound\0.mp3 and holds it (read sharing only, as a game playing
 *     it would) for as long as it runs;
 *   - writes "started" (its bitness, its folder and the track's bytes) once
 *     it holds the track, by a rename so the tests never see half a file;
 *   - runs until a file "stop" appears, or two minutes have passed, so that
 *     a broken test leaves nothing running;
 *   - writes "ended" on its way out. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static void Publish(const char* name, const char* text) {
    char temporary[MAX_PATH];
    snprintf(temporary, sizeof temporary, "%s.tmp", name);
    FILE* f = fopen(temporary, "wb");
    if (!f)
        return;
    fputs(text, f);
    fclose(f);
    MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING);
}

int main(void) {
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof folder, folder);

    HANDLE track = CreateFileA("sound\\0.mp3", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    char bytes[256] = "";
    DWORD got = 0;
    if (track != INVALID_HANDLE_VALUE && ReadFile(track, bytes, sizeof bytes - 1, &got, NULL))
        bytes[got] = '\0';

    char report[1024];
    snprintf(report, sizeof report, "bits=%d\nfolder=%s\ntrack=%s\n", (int)(sizeof(void*) * 8),
             folder, track == INVALID_HANDLE_VALUE ? "<none>" : bytes);
    Publish("started", report);

    for (int i = 0; i < 1200; ++i) {
        if (GetFileAttributesA("stop") != INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(100);
    }
    if (track != INVALID_HANDLE_VALUE)
        CloseHandle(track);
    Publish("ended", "ended\n");
    return 0;
}
