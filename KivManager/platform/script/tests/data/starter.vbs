'Duva Reridav Script Starter Code

Public Const kScriptTime = 0
Public Const kTimeOut = 10

Sub ScriptMain()
	TM.RtfProgress.SelText = "Hello World!"

	If (TM.RunErrCode <> TM.RunCodeRun) Then Exit Sub
	TM.RunErrCode = TM.RunCodeDone
	TM.RunErrDate = Now
End Sub