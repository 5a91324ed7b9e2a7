// Message boxes. The front-end in charge (the console, later the Qt window)
// installs a handler that shows them; before that, and for scripted runs,
// answers come from LAUNCHER_ANSWERS, then from a prompt on the terminal, and
// without either the cancelling answer is taken so that nothing ever hangs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class Buttons { kOk, kYesNo, kRetryCancel, kAbortRetryIgnore, kOkCancel };
// The numbers are the Windows identifiers (IDOK = 1, ... IDNO = 7).
enum class Answer { kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

// "ok", "yesno", "retrycancel", "abortretryignore", "okcancel".
const char* ButtonsName(Buttons buttons);
// "ok", "cancel", "abort", "retry", "ignore", "yes", "no".
const char* AnswerName(Answer answer);
// The answer that gives up: OK, No, Cancel or Abort.
Answer CancellingAnswer(Buttons buttons);
// True when `answer` is one of the buttons of `buttons`.
bool AnswerFits(Buttons buttons, Answer answer);

// Shows a box and returns the answer. Any thread may call it; the caller
// waits. `owner` is the owning window or null. Order of sources: the next
// word of LAUNCHER_ANSWERS (a word that doesn't fit the buttons counts as the
// cancelling answer), then the installed handler, then a prompt when standard
// input is a terminal, else the cancelling answer. Writes the trace line
// "box", title, text, buttons, answer.
Answer ShowMessageBox(std::string_view text, std::string_view title, Buttons buttons,
                  const void* owner = nullptr);

// A front-end's box: returns the answer (must be one of the buttons).
using BoxHandler = std::function<Answer(std::string_view text, std::string_view title,
                                        Buttons buttons, const void* owner)>;
// Installs (or with an empty function removes) the front-end's handler.
void SetBoxHandler(BoxHandler handler);

// Asks on the terminal (standard input and error); used by the default path
// and by the console front-end.
Answer AskOnTerminal(std::string_view text, std::string_view title, Buttons buttons);

// Re-reads LAUNCHER_ANSWERS (for tests that change it).
void ResetScriptedAnswers();

}  // namespace platform
