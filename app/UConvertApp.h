// The convert application: the one process-wide application object, with the factories and
// managers that sessions use.
#pragma once

#include "app/UApp.h"

#include <memory>

namespace conversion {
class TConvertSessionObjectFactory;
}

namespace database {
class TDBLogonOption;
}

namespace app {

class TLogonBatchFileCreator;
class TSessionManager;

class TConvertApp : public TApp {
 public:
  // Throws ESilentAbort when an application object already exists.
  TConvertApp(const std::string& programPath, std::vector<std::string> arguments);
  ~TConvertApp() override;

  // Throws "TConvertApp not create." when no convert application exists.
  static TConvertApp& Instance();

  // Builds the factories. Called once, right after construction, so that the overrides of the
  // derived classes take part. A failure is logged (on stderr too in command-line mode, where
  // no window may open) and rethrown as ESilentAbort.
  void Initialize();

  virtual bool UseStandardDateTimeText() const { return false; }
  conversion::TConvertSessionObjectFactory* SessionObjectFactory() const {
    return FSessionObjectFactory.get();
  }
  // Built by Initialize; the creator carries the logon options of the source and target.
  TSessionManager* SessionManager() const { return FSessionManager.get(); }
  TLogonBatchFileCreator* BatchFileCreator() const { return FBatchFileCreator.get(); }

  // The logon options that batch files carry; null where there is no such database.
  virtual database::TDBLogonOption* GetSourceLogonOption() const = 0;
  virtual database::TDBLogonOption* GetTargetLogonOption() const = 0;

 protected:
  virtual std::unique_ptr<conversion::TConvertSessionObjectFactory>
  CreateSessionObjectFactory() = 0;
  virtual void CreateDBFactories() = 0;
  virtual void FreeDBFactories() = 0;

 private:
  std::unique_ptr<conversion::TConvertSessionObjectFactory> FSessionObjectFactory;
  std::unique_ptr<TLogonBatchFileCreator> FBatchFileCreator;
  std::unique_ptr<TSessionManager> FSessionManager;  // uses the creator
};

}  // namespace app
