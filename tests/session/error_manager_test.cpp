// The error manager on its own: queueing, logging, throwing and the error query from the queue.
// Its questions to the instrument are in instrument_errors_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "tests/session/temp_folder.h"

namespace {

using session_test::ReadLines;
using session_test::TempFolder;

constexpr std::int32_t kTimeout = ToStatus(0xBAAD001A);
constexpr std::int32_t kWarning = ToStatus(0x00010001);

class ErrorManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session_.GetDriverLog().Open(LogPath(), "w"), kSuccess);
  }

  ErrorManager& errors() { return session_.GetErrorManager(); }
  std::string LogPath() const { return folder_.Path("driver.log"); }
  std::vector<std::string> LogLines() const { return ReadLines(LogPath()); }

  // Check that must throw; the exception it threw.
  ZELKException CheckThrows(std::int32_t code) {
    try {
      errors().Check(code);
    } catch (const ZELKException& e) {
      return e;
    }
    ADD_FAILURE() << "Check(" << code << ") did not throw";
    return {};
  }

  std::vector<std::int32_t> QueuedCodes() const {
    std::vector<std::int32_t> codes;
    for (const ZELKException& e : session_.GetErrorManager().Queue()) codes.push_back(e.GetCode());
    return codes;
  }

  TempFolder folder_;
  LibSession session_;
};

TEST_F(ErrorManagerTest, StartsAtSuccess) {
  EXPECT_EQ(errors().Current().GetCode(), kSuccess);
  EXPECT_EQ(errors().Current().GetMessage(), "Success.");
  EXPECT_TRUE(errors().Queue().empty());
}

// A step's failure that its caller reports in its own terms is taken back, so that the call queues
// one error; only the current failure, queued last, is.
TEST_F(ErrorManagerTest, WithdrawTakesBackOnlyTheCurrentFailureQueuedLast) {
  (void)CheckThrows(kTimeout);
  (void)CheckThrows(kErrUnexpectedResponse);
  errors().Withdraw(kTimeout);  // not the last
  EXPECT_EQ(QueuedCodes(), (std::vector<std::int32_t>{kTimeout, kErrUnexpectedResponse}));
  errors().Withdraw(kErrUnexpectedResponse);
  EXPECT_EQ(QueuedCodes(), std::vector<std::int32_t>{kTimeout});
  EXPECT_EQ(errors().Current().GetCode(), kSuccess);
  (void)CheckThrows(kErrConnectFailed);
  EXPECT_EQ(QueuedCodes(), (std::vector<std::int32_t>{kTimeout, kErrConnectFailed}));
}

TEST_F(ErrorManagerTest, RepeatedErrorIsQueuedOnceButLoggedAndThrownEachTime) {
  const std::string message = "Driver error code 0xbaad001a : Network timeout.";
  for (int i = 0; i < 2; ++i) {
    const ZELKException e = CheckThrows(kTimeout);
    EXPECT_EQ(e.GetCode(), kTimeout);
    EXPECT_EQ(e.GetMessage(), message);
  }
  EXPECT_EQ(QueuedCodes(), std::vector<std::int32_t>{kTimeout});
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Error:  " + message, "Error:  " + message}));

  // Success makes 0 current again, queues and logs nothing; the timeout is then new once more.
  EXPECT_EQ(errors().Check(kSuccess), kSuccess);
  EXPECT_EQ(errors().Current().GetMessage(), "Success.");
  CheckThrows(kTimeout);
  EXPECT_EQ(QueuedCodes(), (std::vector<std::int32_t>{kTimeout, kTimeout}));
  EXPECT_EQ(LogLines().size(), 3u);
}

TEST_F(ErrorManagerTest, WarningIsQueuedLoggedAndReturned) {
  EXPECT_EQ(errors().Check(kWarning), kWarning);
  EXPECT_EQ(QueuedCodes(), std::vector<std::int32_t>{kWarning});
  EXPECT_EQ(LogLines(), std::vector<std::string>{
                            "Warning:  Some connections remain after disconnecting."});
}

TEST_F(ErrorManagerTest, ReportedInsertsTravelWithTheCheck) {
  const std::int32_t code = errors().Report(kErrInvalidValue, "7", "Initialize", "optionsString");
  EXPECT_EQ(code, kErrInvalidValue);
  EXPECT_TRUE(LogLines().empty());  // Report neither logs nor throws

  const ZELKException e = CheckThrows(code);
  const std::string message = "Invalid value (7) for method Initialize, parameter optionsString.";
  EXPECT_EQ(e.GetMessage(), message);
  EXPECT_EQ(e.GetParameters()[0], "7");
  EXPECT_EQ(e.GetParameters()[1], "Initialize");
  EXPECT_EQ(e.GetParameters()[2], "optionsString");
  EXPECT_EQ(QueuedCodes(), std::vector<std::int32_t>{kErrInvalidValue});
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Error:  " + message});
}

TEST_F(ErrorManagerTest, NothingIsWrittenWithoutALog) {
  (void)session_.GetDriverLog().Close();
  CheckThrows(kTimeout);
  errors().Check(kWarning);
  EXPECT_TRUE(LogLines().empty());
  EXPECT_EQ(QueuedCodes().size(), 2u);
}

TEST_F(ErrorManagerTest, QueueOverflowsAfterFiveHundredErrors) {
  (void)session_.GetDriverLog().Close();
  // Distinct codes, so that each one is new.
  const auto code = [](int i) { return ToStatus(0x80990000u + static_cast<std::uint32_t>(i)); };
  for (int i = 0; i < 499; ++i) CheckThrows(code(i));
  ASSERT_EQ(errors().Queue().size(), 499u);

  CheckThrows(code(499));
  ASSERT_EQ(errors().Queue().size(), 501u);
  EXPECT_EQ(errors().Queue()[499].GetCode(), code(499));
  const ZELKException& overflow = errors().Queue().back();
  EXPECT_EQ(overflow.GetCode(), kErrErrorQueueFull);
  EXPECT_EQ(overflow.GetMessage(),
            "Driver error code 0xffff4028 : Driver error queue reached maximum size. Some errors "
            "after this point may have gone unrecorded.");
  // The overflow record is never current.
  EXPECT_EQ(errors().Current().GetCode(), code(499));

  // Further errors are thrown but not queued.
  EXPECT_EQ(CheckThrows(code(500)).GetCode(), code(500));
  EXPECT_EQ(errors().Queue().size(), 501u);

  // With room for one, the next new error is still not queued, but marks the overflow again.
  std::int32_t taken = 0;
  std::string message;
  ASSERT_EQ(errors().ErrorQuery(&taken, &message), kSuccess);
  EXPECT_EQ(taken, code(0));
  CheckThrows(code(501));
  ASSERT_EQ(errors().Queue().size(), 501u);
  EXPECT_EQ(errors().Queue()[499].GetCode(), kErrErrorQueueFull);
  EXPECT_EQ(errors().Queue()[500].GetCode(), kErrErrorQueueFull);
}

TEST_F(ErrorManagerTest, ReportNeverAddsTheOverflowRecord) {
  for (int i = 0; i < 505; ++i) errors().Report(ToStatus(0x80990000u + i));
  EXPECT_EQ(errors().Queue().size(), 500u);
  EXPECT_NE(errors().Queue().back().GetCode(), kErrErrorQueueFull);
}

TEST_F(ErrorManagerTest, ErrorQueryTakesTheOldestFirst) {
  CheckThrows(kTimeout);
  errors().Check(kWarning);
  errors().Report(kErrNullPointer, "ImpDmm::get_Range", "val");
  CheckThrows(kErrNullPointer);

  struct Taken {
    std::int32_t code;
    std::string message;
  };
  const Taken want[] = {
      {kTimeout, "Driver error code 0xbaad001a : Network timeout."},
      {kWarning, "Some connections remain after disconnecting."},
      {kErrNullPointer, "Null pointer passed for method ImpDmm::get_Range, parameter val."},
      {kSuccess, "Success."},  // then the empty queue, and no slot to ask
  };
  for (const Taken& w : want) {
    std::int32_t code = -1;
    std::string message;
    EXPECT_EQ(errors().ErrorQuery(&code, &message), kSuccess);
    EXPECT_EQ(code, w.code);
    EXPECT_EQ(message, w.message);
  }
  // Taking the last record reset the current one: the same error is queued when it recurs.
  EXPECT_EQ(errors().Current().GetCode(), kSuccess);
  CheckThrows(kErrNullPointer);
  EXPECT_EQ(QueuedCodes(), std::vector<std::int32_t>{kErrNullPointer});
}

TEST_F(ErrorManagerTest, ErrorQueryNeedsItsOutputs) {
  CheckThrows(kTimeout);
  std::int32_t code = 0;
  std::string message;
  EXPECT_EQ(errors().ErrorQuery(nullptr, &message), kErrInternalNullPointer);
  EXPECT_EQ(errors().ErrorQuery(&code, nullptr), kErrInternalNullPointer);
  EXPECT_EQ(QueuedCodes().size(), 1u);
}

TEST_F(ErrorManagerTest, ClearEmptiesTheQueue) {
  CheckThrows(kTimeout);
  errors().Clear();
  EXPECT_TRUE(errors().Queue().empty());
  EXPECT_EQ(errors().Current().GetCode(), kSuccess);
  EXPECT_EQ(errors().Current().GetMessage(), "Success.");
}

}  // namespace
