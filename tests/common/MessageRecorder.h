#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include "Messages.h"

// Answers every message box of a test instead of the user (OK unless told
// otherwise) and keeps what each box showed.
class MessageRecorder {
public:
    using Request = listui::Messages::Request;
    using Buttons = listui::Messages::Buttons;
    using Icon = listui::Messages::Icon;

    explicit MessageRecorder(bool answerOk = true) : answer(answerOk) {
        listui::Messages::setResponder([this](const Request& r) {
            requests << r;
            return answer;
        });
    }
    ~MessageRecorder() { listui::Messages::setResponder(nullptr); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Checks that exactly one box was shown since the last check, as given.
    void expectOne(const QString& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None) {
        ASSERT_EQ(requests.size(), 1)
            << "boxes shown: " << requests.size()
            << (requests.isEmpty() ? "" : " first: " + requests[0].text.toStdString());
        EXPECT_EQ(requests[0].title, QStringLiteral("提示"));
        EXPECT_EQ(requests[0].text, text);
        EXPECT_EQ(requests[0].buttons, buttons);
        EXPECT_EQ(requests[0].icon, icon);
        requests.clear();
    }
    void expectNone() {
        EXPECT_TRUE(requests.isEmpty())
            << requests.size() << " boxes, the first: " << requests[0].text.toStdString();
        requests.clear();
    }

    QList<Request> requests;
    bool answer;
};
