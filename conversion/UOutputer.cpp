#include "conversion/UOutputer.h"

#include "conversion/UConvertStatus.h"

#include "foundation/UDataTypeUtil.h"
#include "foundation/UFileLogAppender.h"

namespace conversion {

void TOutputer::Output(const std::string& line) {
  if (FLogFile.empty()) return;
  try {
    foundation::AppendLogLine(FLogFile, line);
    FWriteFailed = false;
  } catch (const std::exception& error) {
    if (!FWriteFailed) foundation::ReportLogFileFailure(FLogFile, error.what());
    FWriteFailed = true;
  }
}

void TConvertOutputer::Attach() {
  if (FStatus == nullptr) return;
  FStatus->SetOnError([this](TConvertStatus&) { OnError(); });
  FStatus->SetOnMessage([this](TConvertStatus&) { OnMessage(); });
  FStatus->SetOnStart([this](TConvertStatus&) { OnStart(); });
  FStatus->SetOnEnd([this](TConvertStatus&) { OnEnd(); });
  FStatus->SetOnProgress([this](TConvertStatus&) { OnProgress(); });
}

void TLogConvertOutputer::OnError() {
  Output(Status()->ErrorText());
}

void TLogConvertOutputer::OnMessage() {
  Output(Status()->Message());
}

void TLogConvertOutputer::OnEnd() {
  const TConvertStatus& status = *Status();
  std::string line = std::to_string(status.ConvertedRows()) + " records" +
                     "    Elapsed: " + foundation::FormatDuration(status.GetElapsed());
  if (status.ErrorCount() > 0)
    line += ".  " + std::to_string(status.ErrorCount()) + " rows can not convert.";
  if (!status.SourceDescription().empty() && !status.DestDescription().empty()) {
    Output(status.SourceDescription());
    Output(status.DestDescription());
  }
  Output(line);
}

}  // namespace conversion
