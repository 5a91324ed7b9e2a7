// Message boxes: scripted answers, the front-end's handler, the terminal, or
// the cancelling answer, in that order; every box is traced.
#include "platform/message_box.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "platform/terminal.h"
#include "platform/trace.h"

namespace platform {
namespace {

std::mutex g_box_mutex;
BoxHandler g_handler;
std::deque<std::string> g_answers;
bool g_answers_read = false;

// Fills the queue of scripted answers from LAUNCHER_ANSWERS once. Called
// with the mutex held.
void ReadScriptedAnswers() {
  if (g_answers_read) return;
  g_answers_read = true;
  const char* env = std::getenv("LAUNCHER_ANSWERS");
  if (!env) return;
  std::string word;
  for (const char* p = env;; ++p) {
    if (*p == ',' || *p == '\0') {
      size_t b = word.find_first_not_of(" \t");
      size_t e = word.find_last_not_of(" \t");
      if (b != std::string::npos) g_answers.push_back(word.substr(b, e - b + 1));
      word.clear();
      if (*p == '\0') break;
    } else {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
  }
}

std::optional<Answer> ParseAnswer(const std::string& word) {
  static const struct {
    const char* name;
    Answer answer;
  } kWords[] = {{"ok", Answer::kOk},       {"cancel", Answer::kCancel}, {"abort", Answer::kAbort},
                {"retry", Answer::kRetry}, {"ignore", Answer::kIgnore}, {"yes", Answer::kYes},
                {"no", Answer::kNo}};
  for (const auto& w : kWords) {
    if (word == w.name) return w.answer;
  }
  return std::nullopt;
}

std::optional<Answer> NextScriptedAnswer(Buttons buttons) {
  std::lock_guard<std::mutex> lock(g_box_mutex);
  ReadScriptedAnswers();
  if (g_answers.empty()) return std::nullopt;
  std::string word = g_answers.front();
  g_answers.pop_front();
  std::optional<Answer> answer = ParseAnswer(word);
  if (!answer || !AnswerFits(buttons, *answer)) return CancellingAnswer(buttons);
  return answer;
}

BoxHandler CurrentHandler() {
  std::lock_guard<std::mutex> lock(g_box_mutex);
  return g_handler;
}

}  // namespace

const char* ButtonsName(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk:
      return "ok";
    case Buttons::kYesNo:
      return "yesno";
    case Buttons::kRetryCancel:
      return "retrycancel";
    case Buttons::kAbortRetryIgnore:
      return "abortretryignore";
    case Buttons::kOkCancel:
      return "okcancel";
  }
  return "ok";
}

const char* AnswerName(Answer answer) {
  switch (answer) {
    case Answer::kOk:
      return "ok";
    case Answer::kCancel:
      return "cancel";
    case Answer::kAbort:
      return "abort";
    case Answer::kRetry:
      return "retry";
    case Answer::kIgnore:
      return "ignore";
    case Answer::kYes:
      return "yes";
    case Answer::kNo:
      return "no";
  }
  return "cancel";
}

Answer CancellingAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk:
      return Answer::kOk;
    case Buttons::kYesNo:
      return Answer::kNo;
    case Buttons::kRetryCancel:
      return Answer::kCancel;
    case Buttons::kAbortRetryIgnore:
      return Answer::kAbort;
    case Buttons::kOkCancel:
      return Answer::kCancel;
  }
  return Answer::kCancel;
}

bool AnswerFits(Buttons buttons, Answer answer) {
  switch (buttons) {
    case Buttons::kOk:
      return answer == Answer::kOk;
    case Buttons::kYesNo:
      return answer == Answer::kYes || answer == Answer::kNo;
    case Buttons::kRetryCancel:
      return answer == Answer::kRetry || answer == Answer::kCancel;
    case Buttons::kAbortRetryIgnore:
      return answer == Answer::kAbort || answer == Answer::kRetry || answer == Answer::kIgnore;
    case Buttons::kOkCancel:
      return answer == Answer::kOk || answer == Answer::kCancel;
  }
  return false;
}

Answer AskOnTerminal(std::string_view text, std::string_view title, Buttons buttons) {
  static std::mutex terminal_mutex;
  std::lock_guard<std::mutex> lock(terminal_mutex);
  std::string choices;
  switch (buttons) {
    case Buttons::kOk:
      choices = "[o]k";
      break;
    case Buttons::kYesNo:
      choices = "[y]es/[n]o";
      break;
    case Buttons::kRetryCancel:
      choices = "[r]etry/[c]ancel";
      break;
    case Buttons::kAbortRetryIgnore:
      choices = "[a]bort/[r]etry/[i]gnore";
      break;
    case Buttons::kOkCancel:
      choices = "[o]k/[c]ancel";
      break;
  }
  for (;;) {
    std::cerr << "\n[" << title << "] " << text << "\n" << choices << "? " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return CancellingAnswer(buttons);
    size_t b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
      if (buttons == Buttons::kOk) return Answer::kOk;
      continue;
    }
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[b])));
    std::optional<Answer> answer;
    switch (c) {
      case 'o':
        answer = Answer::kOk;
        break;
      case 'y':
        answer = Answer::kYes;
        break;
      case 'n':
        answer = Answer::kNo;
        break;
      case 'r':
        answer = Answer::kRetry;
        break;
      case 'c':
        answer = Answer::kCancel;
        break;
      case 'a':
        answer = Answer::kAbort;
        break;
      case 'i':
        answer = Answer::kIgnore;
        break;
      default:
        break;
    }
    if (answer && AnswerFits(buttons, *answer)) return *answer;
  }
}

Answer ShowMessageBox(std::string_view text, std::string_view title, Buttons buttons,
                      const void* owner) {
  std::optional<Answer> answer = NextScriptedAnswer(buttons);
  if (!answer) {
    if (BoxHandler handler = CurrentHandler()) {
      answer = handler(text, title, buttons, owner);
      if (!AnswerFits(buttons, *answer)) answer = CancellingAnswer(buttons);
    } else if (IsTerminal(Stream::kInput)) {
      answer = AskOnTerminal(text, title, buttons);
    } else {
      answer = CancellingAnswer(buttons);
    }
  }
  Trace({"box", title, text, ButtonsName(buttons), AnswerName(*answer)});
  return *answer;
}

void SetBoxHandler(BoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_box_mutex);
  g_handler = std::move(handler);
}

void ResetScriptedAnswers() {
  std::lock_guard<std::mutex> lock(g_box_mutex);
  g_answers.clear();
  g_answers_read = false;
}

}  // namespace platform
