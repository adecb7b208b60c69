// The single-instance guard: one viewer runs per executable name, and per book when the
// command line names one. A second start hands its command-line parameters to the running
// instance, which comes to the front and receives them in OnInstanceStarted; the second
// instance then ends without showing a window. A start with another book is a first instance
// of its own.
//
// The instances meet in a named file mapping of the paging file (InstanceBlockName,
// kInstanceBlockSize bytes) and a semaphore of that name + "Sem" (maximum count 1):
//
//   offset 0    4 bytes   handle of the first instance's message window
//   offset 4    4 bytes   number of parameters (0 to 10)
//   offset 8    10 x 301  parameter slots: up to 300 characters and a zero byte each
//
// The first instance creates the block, its message window and the semaphore (count 1: the
// block is free). A second one takes the semaphore, writes its parameters, posts message 1324
// (WM_USER + 300) to the window, and waits for the semaphore again, which the first instance
// releases once it has read the block. A first instance that does not answer within 10
// seconds (for either wait) lets the new one take over as the first.
//
// The block is written by another process: the reader clamps the count to 10 and reads each
// slot only up to its 300 characters, whatever the bytes say. The second instance lets the
// first one take the foreground (the platform grants that only to a process the foreground
// process names).
//
// A first instance may still be starting when parameters arrive (its book asks for a password,
// or says it is no book): it reads them and releases the semaphore as always, but holds them
// until its owner calls Ready, once it shows its book; they are then acted on in the order
// they came. Ready also sets a manual-reset event, named with the block's name + "Ready" and
// made with the semaphore. The second instance, its parameters read, waits for that event or for the end of
// the first instance's process, whichever comes first, taking the messages other threads send
// meanwhile (with no time limit: the first may be waiting for a person at its prompt; the 10
// seconds above bound the answer to the message, which the prompt's message loop gives at
// once): the event means handed over (it ends, status 0); the end means the first never
// showed its book and what it held is gone, so the second tries again. Whoever then finds the
// block's window gone, holding the semaphore, takes the first's place (its window goes into the
// block before it releases the semaphore, so one start takes it and the others hand over to
// that one) and opens the book itself: it shows it, or fails as the first did.
#pragma once

#include "classlib/Components.h"
#include "classlib/Events.h"
#include "classlib/StringList.h"

#include <cstdint>
#include <string>
#include <vector>

struct HWND__;

constexpr int kInstanceMaxParams = 10;
constexpr int kInstanceParamChars = 300;
constexpr int kInstanceSlotBytes = kInstanceParamChars + 1;
constexpr int kInstanceSlotsOffset = 8;
constexpr int kInstanceBlockSize = kInstanceSlotsOffset + kInstanceMaxParams * kInstanceSlotBytes;  // 3018
constexpr unsigned kInstanceMessage = 0x0400 + 300;  // WM_USER + 300

// The first instance's message window in a block (its handle as 32 bits).
int32_t ReadInstanceWindow(const uint8_t* block);
void WriteInstanceWindow(uint8_t* block, int32_t window);
// The count and slots of a block: the first ten parameters, each cut to 300 characters.
void WriteInstanceParams(uint8_t* block, const std::vector<std::string>& params);
// The parameters in a block: the count clamped to 0..10, each slot up to its zero byte and
// never beyond its 300 characters.
std::vector<std::string> ReadInstanceParams(const uint8_t* block);

using TOnInstanceStarted = TEvent<TObject*, TStringList*>;

// The component itself talks to the platform (a named mapping, a semaphore, a message window):
// it is built in the Windows tree only, from RelkOneInstanceWin.cpp. The block's layout above
// is platform-free and tested natively.
class TOneInstance : public TComponent {
public:
    // Raises Exception "Drop only one of these components on your form !" when one exists.
    explicit TOneInstance(TComponent* owner);
    ~TOneInstance() override;

    bool ShowOnNewInstance = true;
    bool UseHaltToExit = false;
    TOnInstanceStarted OnInstanceStarted;
    // The book the first command-line parameter names, set before Loaded; empty for the book
    // appended to the executable. With one, the guard is that book's and a second start hands
    // over the parameters after it; without, the guard is the executable's and every parameter
    // is handed over.
    std::u16string Book;

    // Runs the check once the owner has set the properties: the first instance takes the block;
    // a second one hands its parameters over and, once the first shows its book, (unless
    // UseHaltToExit ends it at once) reports HandedOver, after which its program ends without
    // showing a window. A second one whose first ends without showing its book is a first
    // instance itself.
    virtual void Loaded();
    bool HandedOver() const { return FHandedOver; }
    // The owner shows what the parameters act on: the parameters held until now are handed to
    // OnInstanceStarted in the order they came, later ones at once, and the instances that
    // handed them over end.
    void Ready();

    CL_CLASS_NAME(TOneInstance)

protected:
    virtual void DoInstanceStarted(TStringList* params);

private:
    struct TMessageWindow;  // the window procedure of the message window

    void CheckInstance();
    // holdsSemaphore: this start took the semaphore and keeps the one that exists; otherwise
    // any handle held is released and closed and the semaphore made anew.
    void BecomeFirst(uint8_t* block, bool holdsSemaphore);
    bool ForwardParams(uint8_t* block);  // true when the view was unmapped
    // Whether the first instance, whose process this is, comes to show its book (false: it
    // ended first).
    bool WaitUntilReady(void* firstProcess);
    bool WaitSemaphore();
    void ReleaseSemaphore();
    void CloseSemaphore();
    void ReceiveParams();
    void Deliver(const std::vector<std::string>& params);

    std::u16string FName;        // the block's; the semaphore's FName + "Sem", the event's FName + "Ready"
    void* FMapping = nullptr;    // the mapping's, the semaphore's and the event's handles
    HWND__* FWindow = nullptr;
    void* FSemaphore = nullptr;
    void* FReadyEvent = nullptr;
    bool FHandedOver = false;
    bool FReady = false;
    std::vector<std::vector<std::string>> FHeld;  // parameters that came before Ready
};

// The command-line parameters without the program path, whole (Windows tree).
std::vector<std::u16string> CommandLineParams();
// The name of the block: the executable's file name without its folder; for a book named on
// the command line, followed by ":" and 16 hexadecimal digits of a 64-bit FNV-1a hash of
// bookKey (what tells the book's file from every other, BookInstanceKey), so that every book
// has a guard of its own under a name that stays short and holds no "\" (which object names
// may not).
std::u16string InstanceBlockName(const std::u16string& exePath, const std::u16string& bookKey);
// A book's key, the same for every spelling of one file (long or 8.3 names, relative, with
// "." and "..", "/" or the "\\?\" prefix, in any letter case) and different for every other
// file (Windows tree): the name the file system gives the open file, upper-cased, and the
// file's identity on its volume (serial number and file index). The name alone would join
// files whose names differ in letter case only, where a folder keeps them apart (Wine over a
// Linux file system); the identity alone, files of two Linux file systems under one Wine drive,
// which numbers its volumes by drive letter. A name that opens no file (none by that name, or
// access refused) is keyed by its full path, in long names where they exist, upper-cased.
std::u16string BookInstanceKey(const std::u16string& bookPath);
// A path without the prefix that lifts the length limit: "\\?\C:\..." is "C:\...", and
// "\\?\UNC\server\share\..." is "\\server\share\..."; any other path as it is.
std::u16string WithoutLongPathPrefix(const std::u16string& path);
