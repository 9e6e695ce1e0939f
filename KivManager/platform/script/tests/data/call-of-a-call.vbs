'=Duvý Rerid)aSN10x›xabiv()tMainEiptMain()tMain()
	TMRunErrDate =.SU
	TM.Rt()
	TM.RtfPr__cxxabiv()tMain()()tMain()
	TMRunErrDate =.SU
	TM.Rt()
	TM.RtfProdeRM.gre =.SU